'use strict';
// importKeystoreV3 and exportKeystoreV3: standard v3 files in and out, with
// ethers v6 and an independent writer (fixtures/v3-file.js: Node's crypto and
// @noble/hashes) as the oracles on the other side.
const { test } = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const { Wallet, encryptKeystoreJson, decryptKeystoreJson } = require('ethers');
const vault = require('../../index.js');
const { KEY, ADDRESS, PASSWORD, DOCUMENT_TEXT } = require('../../fixtures');
const { writeV3File, openV3File } = require('../../fixtures/v3-file.js');
const { thrownBy, assertVaultError } = require('./helpers/errors.js');

const key = Buffer.from(KEY, 'hex');
const AUTHENTICATION_FAILED = 'decrypt failed: authentication failed';
const cheap = (options = {}) => writeV3File({ key, password: PASSWORD, ...options });

// The key that an imported document seals under `password`.
const keyOf = (document, password) => vault.decryptWallet(document, password);

test("ethers' scrypt file opens to the same key and address, under the same password by default", async () => {
  const wallet = new Wallet(`0x${crypto.randomBytes(32).toString('hex')}`);
  const file = await encryptKeystoreJson(
    { address: wallet.address, privateKey: wallet.privateKey }, 'from ethers', { scrypt: { N: 1024 } },
  );
  const kept = vault.importKeystoreV3(file, 'from ethers');
  assert.strictEqual(keyOf(kept, 'from ethers'), wallet.privateKey);
  assert.strictEqual(JSON.parse(kept).address, wallet.address.toLowerCase());
  const moved = vault.importKeystoreV3(file, 'from ethers', 'ours now');
  assert.strictEqual(keyOf(moved, 'ours now'), wallet.privateKey);
  assertVaultError(() => keyOf(moved, 'from ethers'), AUTHENTICATION_FAILED);
});

// Each export opens with ethers (the slow part: its scrypt in JavaScript)
// and with the independent reader, and has the common clients' layout.
for (const kdf of ['scrypt', 'pbkdf2']) {
  test(`exportKeystoreV3 with ${kdf} opens in ethers to the same key`, async () => {
    const text = vault.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, { kdf, password: 'for ethers' });
    const file = JSON.parse(text);
    assert.deepStrictEqual(Object.keys(file), ['address', 'crypto', 'id', 'version']);
    assert.deepStrictEqual(Object.keys(file.crypto), ['cipher', 'ciphertext', 'cipherparams', 'kdf', 'kdfparams', 'mac']);
    assert.strictEqual(file.address, ADDRESS.slice(2));
    assert.match(file.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.strictEqual(file.version, 3);
    assert.strictEqual(file.crypto.cipher, 'aes-128-ctr');
    assert.match(file.crypto.cipherparams.iv, /^[0-9a-f]{32}$/);
    assert.match(file.crypto.kdfparams.salt, /^[0-9a-f]{64}$/);
    const { salt, ...params } = file.crypto.kdfparams;
    assert.deepStrictEqual(params, kdf === 'scrypt'
      ? { dklen: 32, n: 262144, p: 1, r: 8 }
      : { c: 262144, dklen: 32, prf: 'hmac-sha256' });
    assert.strictEqual(openV3File(file, 'for ethers').toString('hex'), KEY);
    const wallet = await Wallet.fromEncryptedJson(text, 'for ethers');
    assert.strictEqual(wallet.privateKey, `0x${KEY}`);
  });
}

test('exported under the same password by default, each file with its own salt, iv and id', () => {
  const first = JSON.parse(vault.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, { kdf: 'pbkdf2' }));
  const second = JSON.parse(vault.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, { kdf: 'pbkdf2' }));
  assert.strictEqual(openV3File(first, PASSWORD).toString('hex'), KEY);
  assert.notStrictEqual(first.id, second.id);
  assert.notStrictEqual(first.crypto.kdfparams.salt, second.crypto.kdfparams.salt);
  assert.notStrictEqual(first.crypto.cipherparams.iv, second.crypto.cipherparams.iv);
});

test('the forms real files take all open to the key', () => {
  const capitalised = cheap();
  capitalised.Crypto = capitalised.crypto;
  delete capitalised.crypto;
  const extra = cheap({ kdf: 'pbkdf2' });
  extra.crypto.kdfparams.note = { nested: [1, 'two', null] };
  extra.x = true;
  const files = {
    'capitalised Crypto': JSON.stringify(capitalised),
    'no address': JSON.stringify(cheap({ address: null })),
    '0x and checksum-style case': JSON.stringify(cheap({ address: ADDRESS.toUpperCase().replace('0X', '0x') })),
    'extra members': JSON.stringify(extra),
    'a member nested 10^6 deep': JSON.stringify(cheap()).replace(
      '"version"', `"deep":${'['.repeat(1e6)}${']'.repeat(1e6)},"version"`),
  };
  for (const [name, file] of Object.entries(files)) {
    assert.strictEqual(keyOf(vault.importKeystoreV3(file, PASSWORD, 'n'), 'n'), `0x${KEY}`, name);
  }
});

// RFC 7914 asks N < 2^(16 r); the v3 format does not, and geth's older files
// (n = 2^18, r = 1, p = 8) break it. The files are written with
// @noble/hashes' scrypt, since OpenSSL's refuses those sets too.
test('v3 files with any power-of-two n within the caps open, as older geth files need', () => {
  for (const [n, r, p] of [[2 ** 18, 1, 8], [2 ** 16, 1, 1], [2 ** 17, 2, 1]]) {
    const file = cheap({ n, r, p });
    assert.strictEqual(openV3File(file, PASSWORD).toString('hex'), KEY, 'the independent reader opens it');
    assert.strictEqual(keyOf(vault.importKeystoreV3(JSON.stringify(file), PASSWORD, 'n'), 'n'), `0x${KEY}`,
      `n = ${n}, r = ${r}, p = ${p}`);
  }
});

// ethers (and MetaMask through it) derive from the NFKC form of a v3 file's
// password, geth from the bytes as given: full-width letters as a Japanese
// input method types them, and a decomposed accent, differ between the two.
const CHANGED_BY_NFKC = ['\uff50\uff41\uff53\uff53\uff11\uff12\uff13', 'cafe\u0301'];

test('export: a password that NFKC changes is refused unless the caller picks the form', async () => {
  for (const typed of CHANGED_BY_NFKC) {
    const error = thrownBy(() => vault.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, { kdf: 'pbkdf2', password: typed }));
    assert.strictEqual(error.code, 'ERR_TOLVANE_PASSWORD_FORM', String(error));
    assert.ok(error.message.includes("passwordForm: 'nfkc'") && !error.message.includes(typed), error.message);
    const forEthers = vault.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, { kdf: 'pbkdf2', password: typed, passwordForm: 'nfkc' });
    assert.strictEqual((await decryptKeystoreJson(forEthers, typed)).privateKey, `0x${KEY}`, 'ethers opens it');
    assert.strictEqual(openV3File(JSON.parse(forEthers), typed.normalize('NFKC')).toString('hex'), KEY);
    const forGeth = vault.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, { kdf: 'pbkdf2', password: typed, passwordForm: 'as-given' });
    assert.strictEqual(openV3File(JSON.parse(forGeth), typed).toString('hex'), KEY, 'the bytes as given open it');
    assert.throws(() => openV3File(JSON.parse(forGeth), typed.normalize('NFKC')), /wrong MAC/);
  }
  await assert.rejects(vault.promises.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, { kdf: 'pbkdf2', password: CHANGED_BY_NFKC[0] }),
    { code: 'ERR_TOLVANE_PASSWORD_FORM' }, 'the promise form, before any work');
  // The document's own password is the file's by default, and is checked the same way.
  const document = vault.importWallet(KEY, CHANGED_BY_NFKC[1]);
  assert.strictEqual(thrownBy(() => vault.exportKeystoreV3(document, CHANGED_BY_NFKC[1], { kdf: 'pbkdf2' })).code,
    'ERR_TOLVANE_PASSWORD_FORM');
  // A password that NFKC keeps needs no choice, and either choice gives the same file password.
  for (const passwordForm of [undefined, 'nfkc', 'as-given']) {
    const file = vault.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, { kdf: 'pbkdf2', password: 'plain', passwordForm });
    assert.strictEqual(openV3File(JSON.parse(file), 'plain').toString('hex'), KEY, String(passwordForm));
  }
  for (const [passwordForm, code] of [['NFKC', 'ERR_INVALID_ARG_VALUE'], [1, 'ERR_INVALID_ARG_TYPE']]) {
    assert.strictEqual(thrownBy(() => vault.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, { passwordForm })).code, code);
  }
});

test('import: a password that fails the MAC is tried once more in its NFKC form, as ethers wrote it', async () => {
  for (const typed of CHANGED_BY_NFKC) {
    const byEthers = await encryptKeystoreJson({ address: ADDRESS, privateKey: `0x${KEY}` }, typed, { scrypt: { N: 1024 } });
    assert.strictEqual(keyOf(vault.importKeystoreV3(byEthers, typed, 'n'), 'n'), `0x${KEY}`, 'ethers wrote it');
    const byGeth = JSON.stringify(cheap({ password: typed }));
    assert.strictEqual(keyOf(vault.importKeystoreV3(byGeth, typed, 'n'), 'n'), `0x${KEY}`, 'geth wrote it');
    // The new document is sealed under the password as given, which is what is typed again.
    assert.strictEqual(keyOf(vault.importKeystoreV3(byEthers, typed), typed), `0x${KEY}`);
    assertVaultError(() => vault.importKeystoreV3(byGeth, typed.normalize('NFKC')), AUTHENTICATION_FAILED);
    const pool = await vault.promises.importKeystoreV3(byEthers, typed, 'n');
    assert.strictEqual(keyOf(pool, 'n'), `0x${KEY}`, 'the promise form');
  }
});

test('refused files: each with its exact message, before any work where the file alone decides', () => {
  const flipped = cheap();
  flipped.crypto.mac = (BigInt(`0x${flipped.crypto.mac}`) ^ 1n).toString(16).padStart(64, '0');
  const text = (file) => JSON.stringify(file);
  // Written cheaply, then given a cost that no file should ask for: the caps
  // refuse it before anything is derived.
  const costly = (kdf, params) => {
    const file = cheap({ kdf });
    Object.assign(file.crypto.kdfparams, params);
    return text(file);
  };
  const cases = [
    [text(cheap({ address: '0000000000000000000000000000000000000001' })),
      "address mismatch: the v3 file's address is not its key's"],
    [text(flipped), AUTHENTICATION_FAILED],
    [costly('scrypt', { n: 2 ** 21, r: 8 }), 'invalid v3 keystore: `crypto.kdfparams` n, r, p exceed the supported cost'],
    [costly('pbkdf2', { c: 10_000_001 }),
      'invalid v3 keystore: `crypto.kdfparams.c` must be from 1 to 10000000, got 10000001'],
    [text({ ...cheap(), version: 1 }), 'invalid v3 keystore: `version` is 1, expected 3'],
    [text(cheap({ key: Buffer.alloc(32), address: null, kdf: 'pbkdf2' })), 'invalid private key: signature error'],
    ['{"version":3,"crypto":{"kdf":"scrypt"}}', 'invalid v3 keystore: missing field `crypto.cipher`'],
    ['{"crypto":{"kdfparams":{"n":"1024"}}}',
      'invalid v3 keystore json: invalid type: string "1024", expected an unsigned integer (`crypto.kdfparams.n`) at line 1 column 34'],
  ];
  for (const [file, message] of cases) {
    assertVaultError(() => vault.importKeystoreV3(file, PASSWORD), message);
  }
  assertVaultError(() => vault.importKeystoreV3(text(cheap()), 'wrong'), AUTHENTICATION_FAILED);
});

test('export refuses what our documents refuse, with their messages', () => {
  assertVaultError(() => vault.exportKeystoreV3(DOCUMENT_TEXT, 'wrong'), AUTHENTICATION_FAILED);
  assertVaultError(() => vault.exportKeystoreV3('{}', PASSWORD), 'invalid keystore json: missing field `version` at line 1 column 2');
});

test('arguments: strings as the other functions take them, options checked the Node way', () => {
  assertVaultError(() => vault.importKeystoreV3(42, PASSWORD), /^Failed to convert JavaScript value `Number 42 ` into std::string/, 'StringExpected');
  assertVaultError(() => vault.exportKeystoreV3(DOCUMENT_TEXT, undefined), /`Undefined` into std::string/, 'StringExpected');
  const refusals = [
    [null, 'ERR_INVALID_ARG_TYPE', 'The "options" argument must be of type object. Received null'],
    ['pbkdf2', 'ERR_INVALID_ARG_TYPE', 'The "options" argument must be of type object. Received type string'],
    [{ kdf: 1 }, 'ERR_INVALID_ARG_TYPE', 'The "options.kdf" property must be of type string. Received type number'],
    [{ kdf: 'argon2' }, 'ERR_INVALID_ARG_VALUE', "The \"options.kdf\" property must be 'scrypt' or 'pbkdf2'. Received 'argon2'"],
    [{ password: Buffer.from('secret') }, 'ERR_INVALID_ARG_TYPE',
      'The "options.password" property must be of type string. Received an instance of Buffer'],
  ];
  for (const [options, code, message] of refusals) {
    const error = thrownBy(() => vault.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, options));
    assert.ok(error instanceof TypeError, String(error));
    assert.strictEqual(error.code, code);
    assert.strictEqual(error.message, message);
  }
});

// Imports `file` with an abort at 50 ms, or at the first progress event if
// that comes later; returns how many milliseconds after the abort the promise
// rejected, and whether progress arrived.
async function abortAtFiftyMs(file) {
  const controller = new AbortController();
  let progressed = false;
  let due = false;
  let abortedAt;
  const abort = () => {
    abortedAt = performance.now();
    controller.abort();
  };
  const timer = setTimeout(() => {
    due = true;
    if (progressed) abort();
  }, 50);
  const work = vault.promises.importKeystoreV3(JSON.stringify(file), PASSWORD, undefined, {
    signal: controller.signal,
    onProgress: () => {
      progressed = true;
      if (due && abortedAt === undefined) abort();
    },
  });
  const error = await work.then(() => assert.fail('resolved'), (e) => e);
  clearTimeout(timer);
  assert.strictEqual(error.name, 'AbortError', String(error));
  return { late: performance.now() - abortedAt, progressed };
}

// A file at each corner of the resource caps (its MAC made for other
// parameters: the work is stopped long before it is checked) reports
// progress, and an abort rejects within 20 ms: a tiny N with the most lanes,
// a 16 MiB block, and 1 GiB of working array by N, by r and by all three caps
// at once. A busy machine can hold a thread back now and then, so the best
// of five tries counts.
test('an import at the corners of the caps reports progress and stops within 20 ms of an abort', async () => {
  const corners = [[2 ** 9, 1, 2 ** 17], [2, 1, 2 ** 17], [2, 2 ** 17, 1], [2 ** 7, 2 ** 16, 1],
    [2 ** 9, 2 ** 14, 8], [2 ** 20, 8, 1]];
  for (const [n, r, p] of corners) {
    const file = cheap();
    Object.assign(file.crypto.kdfparams, { n, r, p });
    let best = Infinity;
    for (let attempt = 0; attempt < 5 && best > 20; attempt++) {
      const { late, progressed } = await abortAtFiftyMs(file);
      assert.ok(progressed, `${n} ${r} ${p}: no progress`);
      best = Math.min(best, late);
    }
    assert.ok(best <= 20, `${n} ${r} ${p}: rejected ${best.toFixed(1)} ms after the abort`);
  }
});

test('the promise forms: the same results, progress over both derivations, and abort', async () => {
  const file = JSON.stringify(cheap());
  const imported = await vault.promises.importKeystoreV3(file, PASSWORD, undefined, {});
  assert.strictEqual(keyOf(imported, PASSWORD), `0x${KEY}`);
  // An export under PBKDF2 (c = 262144) and sealing's scrypt: progress runs
  // through both halves and ends at 1.
  const seen = [];
  const text = await vault.promises.exportKeystoreV3(DOCUMENT_TEXT, PASSWORD, {
    kdf: 'pbkdf2',
    password: 'elsewhere',
    onProgress: (fraction) => seen.push(fraction),
  });
  assert.strictEqual(openV3File(JSON.parse(text), 'elsewhere').toString('hex'), KEY);
  assert.strictEqual(seen.at(-1), 1);
  assert.deepStrictEqual(seen, [...seen].sort((a, b) => a - b));
  // Stopped in the file's own derivation, and in sealing's.
  const standard = JSON.stringify(writeV3File({ key, password: PASSWORD, n: 2 ** 18, r: 8 }));
  for (const stopAt of [0.2, 0.7]) {
    const controller = new AbortController();
    const work = vault.promises.importKeystoreV3(standard, PASSWORD, 'new', {
      signal: controller.signal,
      onProgress: (fraction) => fraction >= stopAt && controller.abort(),
    });
    const error = await work.then(() => assert.fail('resolved'), (e) => e);
    assert.strictEqual(error.name, 'AbortError', String(stopAt));
  }
  // Arguments and options are refused as by the synchronous forms.
  for (const [call, args] of [
    ['exportKeystoreV3', [DOCUMENT_TEXT, PASSWORD, { kdf: 'md5' }]],
    ['importKeystoreV3', [file, 42]],
  ]) {
    const expected = thrownBy(() => vault[call](...args));
    const actual = await vault.promises[call](...args).then(() => assert.fail(call), (e) => e);
    assert.strictEqual(actual.message, expected.message, call);
    assert.strictEqual(actual.code, expected.code, call);
  }
});
