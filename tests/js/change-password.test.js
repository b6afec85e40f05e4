'use strict';
// changePassword: the same key sealed again under a new password, opened the
// way decryptWallet opens, and never handed to JavaScript.
const { test } = require('node:test');
const assert = require('node:assert');
const vault = require('./addon.js');
const { loadSession } = require('../../lib/addon.js');
const { KEY, ADDRESS, PASSWORD, DOCUMENT, DOCUMENT_TEXT, sealDocument, openDocument } =
  require('../../fixtures');
const { thrownBy, assertVaultError } = require('./helpers/errors.js');
const { checkSealedShape } = require('./helpers/sealed-shape.js');

const { changePassword } = loadSession();

test('the new document seals the same key and address under the new password only', () => {
  const newPassword = 'n\u00e9w \u{1F511}';
  const changed = changePassword(DOCUMENT_TEXT, PASSWORD, newPassword);
  const doc = checkSealedShape(changed);
  assert.strictEqual(doc.address, ADDRESS);
  assert.strictEqual(openDocument(changed, newPassword), KEY);
  assert.strictEqual(vault.decryptWallet(changed, newPassword), '0x' + KEY);
  assertVaultError(() => vault.decryptWallet(changed, PASSWORD), 'decrypt failed: authentication failed');

  // Fresh salt, nonce and id, and the old document is left as it was.
  assert.notStrictEqual(doc.id, DOCUMENT.id);
  assert.notStrictEqual(doc.crypto.kdfparams.salt, DOCUMENT.crypto.kdfparams.salt);
  assert.notStrictEqual(doc.crypto.cipherparams.iv, DOCUMENT.crypto.cipherparams.iv);
  assert.strictEqual(vault.decryptWallet(DOCUMENT_TEXT, PASSWORD), '0x' + KEY);
});

test('changing twice to the same password gives two different documents', () => {
  const first = JSON.parse(changePassword(DOCUMENT_TEXT, PASSWORD, 'same'));
  const second = JSON.parse(changePassword(DOCUMENT_TEXT, PASSWORD, 'same'));
  assert.notStrictEqual(first.id, second.id);
  assert.notStrictEqual(first.crypto.kdfparams.salt, second.crypto.kdfparams.salt);
  assert.notStrictEqual(first.crypto.ciphertext, second.crypto.ciphertext);
});

// Documents that fail to open, each at a different step of the open.
function refusedDocuments() {
  const withField = (change) => {
    const doc = structuredClone(DOCUMENT);
    change(doc);
    return JSON.stringify(doc);
  };
  return [
    ['a wrong password', DOCUMENT_TEXT, 'wrong'],
    ['text that is not JSON', 'not json', PASSWORD],
    ['a missing member', '{"version":3}', PASSWORD],
    ['a salt that is not hex', withField((d) => { d.crypto.kdfparams.salt = 'zz'; }), PASSWORD],
    ['n = 0', withField((d) => { d.crypto.kdfparams.n = 0; }), PASSWORD],
    ['a cost over the limits', withField((d) => { d.crypto.kdfparams.n = 2 ** 31; }), PASSWORD],
    ['an iv that is not hex', withField((d) => { d.crypto.cipherparams.iv = 'x'; }), PASSWORD],
    ['an 11-byte iv', withField((d) => { d.crypto.cipherparams.iv = '00'.repeat(11); }), PASSWORD],
    ['a tag that is not hex', withField((d) => { d.crypto.cipherparams.tag = 'q'; }), PASSWORD],
    ['dklen 31', withField((d) => { d.crypto.kdfparams.dklen = 31; }), PASSWORD],
    ['a changed ciphertext', withField((d) => {
      d.crypto.ciphertext = (d.crypto.ciphertext[0] === '0' ? '1' : '0') + d.crypto.ciphertext.slice(1);
    }), PASSWORD],
  ];
}

test('a document that does not open fails exactly as decryptWallet fails on it', () => {
  for (const [what, document, password] of refusedDocuments()) {
    const expected = thrownBy(() => vault.decryptWallet(document, password));
    assertVaultError(() => changePassword(document, password, 'new'), expected.message, expected.code);
    assert.ok(expected.message.length > 0, what);
  }
});

test('sealed bytes that are not a private key are refused before anything is sealed', () => {
  const seal = (plaintext) => JSON.stringify(sealDocument({ plaintext, n: 16, r: 1 }));
  assertVaultError(() => changePassword(seal(Buffer.alloc(16, 1)), 'pw', 'new'),
    'invalid private key: expected 32 bytes, got 16');
  assertVaultError(() => changePassword(seal(Buffer.alloc(32)), 'pw', 'new'),
    'invalid private key: signature error');
});

test('the document is described in full, the passwords by kind alone', () => {
  const rejected = (description) => `Failed to convert JavaScript value \`${description}\` into std::string`;
  assertVaultError(() => changePassword(42, PASSWORD, 'new'), rejected('Number 42 '), 'StringExpected');
  assertVaultError(() => changePassword(DOCUMENT_TEXT, 42, 'new'), rejected('Number'), 'StringExpected');
  assertVaultError(() => changePassword(DOCUMENT_TEXT, PASSWORD, 42), rejected('Number'), 'StringExpected');
  assertVaultError(() => changePassword(DOCUMENT_TEXT, PASSWORD), rejected('Undefined'), 'StringExpected');
  // Arguments are read in order: a bad document is reported before a bad password.
  assertVaultError(() => changePassword(null, 42), rejected('Null'), 'StringExpected');
});

test('the package entry gives the same function behind a lazy load', () => {
  const entry = require('../..');
  const changed = entry.changePassword(DOCUMENT_TEXT, PASSWORD, 'via entry');
  assert.strictEqual(entry.decryptWallet(changed, 'via entry'), '0x' + KEY);
});
