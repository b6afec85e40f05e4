'use strict';
// The written form of a document that createWallet, importWallet and
// changePassword seal: members in the writer's order, standard cost, 453 bytes.
const assert = require('node:assert');

// Checks the written form of a sealed document and returns it parsed.
function checkSealedShape(text) {
  assert.strictEqual(text.length, 453);
  assert.doesNotMatch(text, /\s/);
  const doc = JSON.parse(text);
  assert.deepStrictEqual(Object.keys(doc), ['version', 'id', 'address', 'crypto']);
  assert.strictEqual(doc.version, 3);
  assert.match(doc.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.match(doc.address, /^0x[0-9a-f]{40}$/);
  const c = doc.crypto;
  assert.deepStrictEqual(Object.keys(c), ['cipher', 'ciphertext', 'cipherparams', 'kdf', 'kdfparams']);
  assert.strictEqual(c.cipher, 'aes-256-gcm');
  assert.strictEqual(c.kdf, 'scrypt');
  assert.match(c.ciphertext, /^[0-9a-f]{64}$/);
  assert.match(c.cipherparams.iv, /^[0-9a-f]{24}$/);
  assert.match(c.cipherparams.tag, /^[0-9a-f]{32}$/);
  assert.deepStrictEqual(Object.keys(c.kdfparams), ['n', 'r', 'p', 'dklen', 'salt']);
  const { n, r, p, dklen, salt } = c.kdfparams;
  assert.deepStrictEqual({ n, r, p, dklen }, { n: 262144, r: 8, p: 1, dklen: 32 });
  assert.match(salt, /^[0-9a-f]{64}$/);
  return doc;
}

module.exports = { checkSealedShape };
