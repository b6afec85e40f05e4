'use strict';
// getWalletAddress returns the stored address as the reader delivers it.
const { test } = require('node:test');
const assert = require('node:assert');
const vault = require('./addon.js');
const { DOCUMENT } = require('../../fixtures');
const { assertVaultError } = require('./helpers/errors.js');

// DOCUMENT with this address, then changed by `change`, as text.
const withAddress = (address, change = () => {}) => {
  const doc = structuredClone(DOCUMENT);
  doc.address = address;
  change(doc);
  return JSON.stringify(doc);
};

test('the stored address comes back unchanged, whatever it holds', () => {
  for (const address of ['0xABCDEF0123456789abcdef0123456789ABCDEF01', 'abcdef', '', 'not an address', ' 0x12 ', '\u0000\u{1F511}']) {
    assert.strictEqual(vault.getWalletAddress(withAddress(address)), address);
  }
});

test('escapes in the address are resolved', () => {
  const text = withAddress('PLACEHOLDER').replace('"PLACEHOLDER"', '"\\u0030x\\t\\"\\\\\\/\\ud83d\\udd11"');
  assert.strictEqual(vault.getWalletAddress(text), '0x\t"\\/\u{1F511}');
});

test('parameters that decryptWallet refuses do not matter to getWalletAddress', () => {
  const text = withAddress('0x01', (doc) => { doc.crypto.kdfparams.n = 0; doc.crypto.kdfparams.salt = 'zz'; });
  assert.strictEqual(vault.getWalletAddress(text), '0x01');
});

test('the whole document must read, not just the address', () => {
  const missing = withAddress('0x01', (doc) => { delete doc.crypto.cipherparams.tag; });
  assertVaultError(() => vault.getWalletAddress(missing),
    /^invalid keystore json: missing field `tag` at line 1 column \d+$/);
  const wrongType = withAddress('0x01', (doc) => { doc.crypto.kdfparams.n = '1024'; });
  assertVaultError(() => vault.getWalletAddress(wrongType),
    /^invalid keystore json: invalid type: string "1024", expected uint32_t at line 1 column \d+$/);
});

test('a document of 20 MB of unrecognised members reads in one pass', () => {
  const filler = JSON.stringify(Array.from({ length: 2000 }, (_, i) => ({ k: 'x'.repeat(5000), i, deep: [[[i]]] })));
  const text = withAddress('0xfeed').replace(/^\{/, `{"filler":${filler},`);
  assert.ok(text.length > 10e6);
  assert.strictEqual(vault.getWalletAddress(text), '0xfeed');
});
