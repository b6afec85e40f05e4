'use strict';
// createWallet, importWallet and decryptWallet against Node's crypto and @noble.
const { test } = require('node:test');
const assert = require('node:assert');
const vault = require('./addon.js');
const { addressOf, sealDocument, openDocument } = require('../../fixtures');
const { assertVaultError } = require('./helpers/errors.js');
const { checkSealedShape } = require('./helpers/sealed-shape.js');

const ORDER_MINUS_1 = 'fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140';
const ORDER = 'fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141';

test('createWallet seals a fresh key that Node crypto opens and @noble agrees on', () => {
  const password = 'pässwörd \u{1F511}';
  const first = vault.createWallet(password);
  const doc = checkSealedShape(first);
  const key = openDocument(first, password);
  assert.strictEqual(doc.address, addressOf(key));
  assert.strictEqual(vault.getWalletAddress(first), doc.address);
  assert.strictEqual(vault.decryptWallet(first, password), '0x' + key);
  assertVaultError(() => vault.decryptWallet(first, 'pa\u0308sswörd \u{1F511}'),
    'decrypt failed: authentication failed');

  const second = JSON.parse(vault.createWallet(''));
  assert.notStrictEqual(second.address, doc.address);
});

test('importWallet accepts trimmed, prefixed, upper-case text and seals the same key', () => {
  const key = 'a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90';
  const plain = vault.importWallet(key, '');
  const dressed = vault.importWallet(`\u3000\n\t 0x${key.toUpperCase()} \u00a0\u2029`, '');
  const [a, b] = [checkSealedShape(plain), checkSealedShape(dressed)];
  assert.strictEqual(a.address, addressOf(key));
  assert.strictEqual(b.address, a.address);
  for (const field of ['id']) assert.notStrictEqual(a[field], b[field]);
  for (const field of ['ciphertext']) assert.notStrictEqual(a.crypto[field], b.crypto[field]);
  assert.notStrictEqual(a.crypto.kdfparams.salt, b.crypto.kdfparams.salt);
  assert.notStrictEqual(a.crypto.cipherparams.iv, b.crypto.cipherparams.iv);
  assert.notStrictEqual(a.crypto.cipherparams.tag, b.crypto.cipherparams.tag);
  assert.strictEqual(openDocument(dressed, ''), key);
  assert.strictEqual(vault.decryptWallet(dressed, ''), '0x' + key);
});

test('importWallet takes the edge keys 1 and n-1', () => {
  for (const key of ['00'.repeat(31) + '01', ORDER_MINUS_1]) {
    const text = vault.importWallet(key, 'pw');
    assert.strictEqual(JSON.parse(text).address, addressOf(key));
    assert.strictEqual(openDocument(text, 'pw'), key);
  }
});

test('importWallet rejects malformed key text with its exact message', () => {
  const digits = '0123456789abcdef'.repeat(4);
  const cases = [
    ['0X' + digits, "invalid private key hex: Invalid character 'X' at position 1"],
    ['0x' + digits.slice(1), 'invalid private key hex: Odd number of digits'],
    ['0xg', 'invalid private key hex: Odd number of digits'],
    ['', 'invalid private key length: expected 32 bytes, got 0'],
    [' \t\u2003\n', 'invalid private key length: expected 32 bytes, got 0'],
    ['0x', 'invalid private key length: expected 32 bytes, got 0'],
    [digits.slice(2), 'invalid private key length: expected 32 bytes, got 31'],
    [digits + '00', 'invalid private key length: expected 32 bytes, got 33'],
    ['0x0g' + digits.slice(4) + '00', "invalid private key hex: Invalid character 'g' at position 1"],
    [digits.slice(0, 10) + ' ' + digits.slice(11), "invalid private key hex: Invalid character ' ' at position 10"],
    ['\u200b' + digits.slice(1), "invalid private key hex: Invalid character 'â' at position 0"],
    ['é' + digits.slice(2), "invalid private key hex: Invalid character 'Ã' at position 0"],
    ['\ufeff' + digits.slice(1), "invalid private key hex: Invalid character 'ï' at position 0"],
    ['00\u0000' + digits.slice(3), "invalid private key hex: Invalid character '\\0' at position 2"],
    ["'" + digits.slice(1), "invalid private key hex: Invalid character '\\'' at position 0"],
    ['\\' + digits.slice(1), "invalid private key hex: Invalid character '\\\\' at position 0"],
    ['\u001b' + digits.slice(1), "invalid private key hex: Invalid character '\\u{1b}' at position 0"],
    ['0'.repeat(64), 'invalid private key: signature error'],
    [ORDER.toUpperCase(), 'invalid private key: signature error'],
  ];
  for (const [text, message] of cases) {
    assertVaultError(() => vault.importWallet(text, 'pw'), message);
  }
});

test('decryptWallet opens documents sealed by Node crypto', () => {
  const key = Buffer.alloc(32, 7);
  const doc = sealDocument({ plaintext: key, password: 'pw' });
  assert.strictEqual(vault.decryptWallet(JSON.stringify(doc), 'pw'), '0x' + key.toString('hex'));

  // Upper-case digits; the tag moved whole bytes into the ciphertext.
  const c = doc.crypto;
  const joined = c.ciphertext + c.cipherparams.tag;
  const moved = { ...doc, crypto: { ...c, ciphertext: joined.toUpperCase(), cipherparams: { iv: c.cipherparams.iv.toUpperCase(), tag: '' } } };
  assert.strictEqual(vault.decryptWallet(JSON.stringify(moved), 'pw'), '0x' + key.toString('hex'));

  // The values of version, id, address, cipher and kdf are never looked at.
  const relabelled = { ...doc, version: 255, id: '', address: 'nope', crypto: { ...c, cipher: 'des', kdf: 'pbkdf2' } };
  assert.strictEqual(vault.decryptWallet(JSON.stringify(relabelled), 'pw'), '0x' + key.toString('hex'));

  // Empty plaintext: only a tag.
  const empty = sealDocument({ plaintext: Buffer.alloc(0), password: '' });
  assert.strictEqual(vault.decryptWallet(JSON.stringify(empty), ''), '0x');

  // Any plaintext length comes back whole.
  const long = Buffer.from('not a key, but sealed all the same');
  assert.strictEqual(vault.decryptWallet(JSON.stringify(sealDocument({ plaintext: long })), 'pw'),
    '0x' + long.toString('hex'));
});

test('decryptWallet rounds n down to a power of two and accepts odd shapes', () => {
  const key = Buffer.alloc(32, 9);
  for (const [n, r, p] of [[1025, 8, 1], [2047, 1, 3], [3, 1, 1], [2, 2, 2], [32768, 1, 1]]) {
    const doc = sealDocument({ plaintext: key, n, r, p });
    assert.strictEqual(vault.decryptWallet(JSON.stringify(doc), 'pw'), '0x' + key.toString('hex'), `n=${n} r=${r} p=${p}`);
  }
  // An empty salt is a valid salt.
  const unsalted = sealDocument({ plaintext: key, salt: Buffer.alloc(0) });
  assert.strictEqual(vault.decryptWallet(JSON.stringify(unsalted), 'pw'), '0x' + key.toString('hex'));
});

test('decryptWallet reports each bad field with its exact message, first bad field first', () => {
  const base = sealDocument({ password: 'pw', n: 16 });
  const edit = (change) => {
    const doc = structuredClone(base);
    change(doc.crypto, doc.crypto.kdfparams, doc.crypto.cipherparams);
    return JSON.stringify(doc);
  };
  const cases = [
    [edit((c, k) => { k.salt = 'abc'; }), 'invalid salt: Odd number of digits'],
    [edit((c, k) => { k.salt = 'zz'; }), "invalid salt: Invalid character 'z' at position 0"],
    [edit((c, k, i) => { k.salt = 'zz'; i.iv = 'x'; }), "invalid salt: Invalid character 'z' at position 0"],
    [edit((c, k) => { k.n = 0; }), 'invalid scrypt params: invalid scrypt parameters'],
    [edit((c, k) => { k.r = 0; }), 'invalid scrypt params: invalid scrypt parameters'],
    [edit((c, k) => { k.p = 0; }), 'invalid scrypt params: invalid scrypt parameters'],
    [edit((c, k) => { k.dklen = 9; }), 'invalid scrypt params: invalid scrypt parameters'],
    [edit((c, k) => { k.dklen = 65; }), 'invalid scrypt params: invalid scrypt parameters'],
    [edit((c, k) => { k.n = 65536; k.r = 1; }), 'invalid scrypt params: invalid scrypt parameters'],
    [edit((c, k) => { k.dklen = 9; k.salt = 'x'; }), 'invalid salt: Odd number of digits'],
    [edit((c, k) => { k.n = 2 ** 31; }), 'invalid scrypt params: cost exceeds the supported limit'],
    [edit((c, k) => { k.p = 2 ** 20; k.r = 1; }), 'invalid scrypt params: cost exceeds the supported limit'],
    [edit((c, k, i) => { i.iv = '0x12'; }), "invalid iv: Invalid character 'x' at position 1"],
    [edit((c, k, i) => { i.iv = 'q'; i.tag = 'q'; }), 'invalid iv: Odd number of digits'],
    [edit((c, k, i) => { i.tag = 'q'; c.ciphertext = 'q'; }), 'invalid tag: Odd number of digits'],
    [edit((c) => { c.ciphertext = '\u007f0'; }), "invalid ciphertext: Invalid character '\\u{7f}' at position 0"],
    [edit((c) => { c.ciphertext = 'éé'; }), "invalid ciphertext: Invalid character 'Ã' at position 0"],
    [edit((c, k, i) => { k.dklen = 16; i.iv = '00'; }), 'cipher init failed: Invalid Length'],
    [edit((c, k, i) => { i.iv = '00'.repeat(16); }), 'invalid iv: expected 12 bytes, got 16'],
    [edit((c, k, i) => { c.ciphertext = ''; i.tag = '00'.repeat(15); }), 'decrypt failed: authentication failed'],
    [edit((c, k, i) => { i.tag = i.tag.replace(/^./, (d) => (d === '0' ? '1' : '0')); }), 'decrypt failed: authentication failed'],
    [edit((c, k) => { k.n = 32; }), 'decrypt failed: authentication failed'],
  ];
  for (const [text, message] of cases) {
    assertVaultError(() => vault.decryptWallet(text, 'pw'), message);
  }
  assertVaultError(() => vault.decryptWallet(JSON.stringify(base), 'PW'), 'decrypt failed: authentication failed');
});

test('decryptWallet and getWalletAddress refuse an unreadable document alike', () => {
  for (const [text, message] of [
    ['', 'EOF while parsing a value at line 1 column 0'],
    ['{}', 'missing field `version` at line 1 column 2'],
    ['[]', 'invalid length 0, expected struct Keystore with 4 elements at line 1 column 2'],
  ]) {
    assertVaultError(() => vault.decryptWallet(text, 'pw'), `invalid keystore json: ${message}`);
    assertVaultError(() => vault.getWalletAddress(text), `invalid keystore json: ${message}`);
  }
});
