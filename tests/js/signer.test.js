'use strict';
// unlockWallet and its Signer: signatures checked against @noble/curves and ethers
// (verification, recovery, low-s, RFC 6979), personal messages against the
// EIP-191 digest computed here, locking, the unlock refusals as
// decryptWallet's, and argument errors that never show the argument.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { secp256k1 } = require('@noble/curves/secp256k1.js');
const { keccak_256: keccak256 } = require('@noble/hashes/sha3.js');
const vault = require('../../index.js');
const addon = require('./addon.js');
const { loadSession, loadedAddonPath } = require('../../lib/addon.js');
const { KEY, ADDRESS, PASSWORD, DOCUMENT_TEXT, sealDocument, addressOf } = require('../../fixtures');
const { thrownBy, assertVaultError } = require('./helpers/errors.js');
const { readClassified, runsOf } = require('./helpers/process-memory.js');
const scanSecrets = require('./helpers/scan-secrets.js');

const { unlockWallet } = vault;
const KEY_BYTES = Buffer.from(KEY, 'hex');
const N = secp256k1.Point.CURVE().n;

// A document sealing `plaintext` (a Buffer) with `address`, at the fixture's low cost.
function documentOf({ plaintext = KEY_BYTES, address = ADDRESS } = {}) {
  return JSON.stringify(sealDocument({ plaintext, password: PASSWORD, n: 16, r: 1, p: 1, address }));
}

// r, s and the recovery id of a signature text, after checking its form.
function parts(signature) {
  assert.match(signature, /^0x[0-9a-f]{130}$/);
  const v = parseInt(signature.slice(130), 16);
  assert.ok(v === 27 || v === 28, `v = ${v}`);
  return { r: BigInt('0x' + signature.slice(2, 66)), s: BigInt('0x' + signature.slice(66, 130)), recovery: v - 27 };
}

function addressOfPublicKey(publicKey) {
  const uncompressed = secp256k1.Point.fromBytes(publicKey).toBytes(false);
  return '0x' + Buffer.from(keccak256(uncompressed.subarray(1)).subarray(12)).toString('hex');
}

// Checks `signature` over `digest` against noble: its own deterministic
// signature, verification with the key's public key, recovery to the address.
function checkSignature(signature, digest) {
  const { r, s, recovery } = parts(signature);
  assert.ok(s <= N / 2n, 'low s');
  const expected = secp256k1.Signature.fromBytes(
    secp256k1.sign(digest, KEY_BYTES, { prehash: false, format: 'recovered' }),
    'recovered',
  );
  assert.deepStrictEqual({ r, s, recovery }, { r: expected.r, s: expected.s, recovery: expected.recovery });
  const compact = Buffer.from(signature.slice(2, 130), 'hex');
  assert.ok(secp256k1.verify(compact, digest, secp256k1.getPublicKey(KEY_BYTES), { prehash: false }));
  const recovered = secp256k1.recoverPublicKey(
    Buffer.concat([Buffer.from([recovery]), compact]),
    digest,
    { prehash: false },
  );
  assert.strictEqual(addressOfPublicKey(recovered), ADDRESS);
}

function eip191Digest(bytes) {
  return keccak256(Buffer.concat([Buffer.from(`\x19Ethereum Signed Message:\n${bytes.length}`), bytes]));
}

test('signDigest gives noble\'s deterministic low-s signature, which verifies and recovers the address', () => {
  const signer = unlockWallet(DOCUMENT_TEXT, PASSWORD);
  assert.strictEqual(signer.address, ADDRESS);
  assert.strictEqual(signer.locked, false);
  const digests = [
    Buffer.alloc(32),
    Buffer.alloc(32, 0xff), // above the group order: reduced, not refused
    Buffer.from(keccak256(Buffer.from('tolvane'))),
    ...Array.from({ length: 8 }, (_, i) => Buffer.from(keccak256(Buffer.from([i])))),
  ];
  for (const digest of digests) {
    const signature = signer.signDigest(digest);
    checkSignature(signature, digest);
    assert.strictEqual(signer.signDigest(digest), signature, 'the same digest, the same signature');
  }
  // Recovery ids 0 and 1 both come up among these.
  const ids = new Set(digests.map((digest) => parts(signer.signDigest(digest)).recovery));
  assert.deepStrictEqual([...ids].sort(), [0, 1]);
});

test('a digest signs the same in every form it may take', () => {
  const signer = unlockWallet(DOCUMENT_TEXT, PASSWORD);
  const digest = Buffer.from(keccak256(Buffer.from('forms')));
  const expected = signer.signDigest(digest);
  const hex = digest.toString('hex');
  const backing = new ArrayBuffer(40);
  new Uint8Array(backing, 3, 32).set(digest);
  const forms = {
    'Uint8Array': new Uint8Array(digest),
    'view at an offset': new Uint8Array(backing, 3, 32),
    'DataView': new DataView(backing, 3, 32),
    'Uint32Array': new Uint32Array(new Uint8Array(digest).buffer),
    'hex': hex,
    '0x hex': '0x' + hex,
    'upper-case hex': '0x' + hex.toUpperCase(),
  };
  for (const [name, form] of Object.entries(forms)) assert.strictEqual(signer.signDigest(form), expected, name);
});

test('signMessage signs the EIP-191 digest of a string\'s UTF-8 bytes or of bytes', () => {
  const signer = unlockWallet(DOCUMENT_TEXT, PASSWORD);
  const messages = [
    'Grüße, 世界 🙂',
    '',
    'a'.repeat(200), // the prefixed text spans two Keccak blocks
    new Uint8Array([0, 1, 2, 0xff, 0x19]),
    new Uint8Array(0),
  ];
  for (const message of messages) {
    const bytes = typeof message === 'string' ? Buffer.from(message, 'utf8') : Buffer.from(message);
    const digest = eip191Digest(bytes);
    const signature = signer.signMessage(message);
    checkSignature(signature, digest);
    assert.strictEqual(signature, signer.signDigest(digest));
  }
  // The well-known digest of "hello", so that the rule itself is pinned too.
  assert.strictEqual(
    Buffer.from(eip191Digest(Buffer.from('hello'))).toString('hex'),
    '50b2c43fd39106bafbba0da34fc430e1f91e3c96ea2acee2bc34119f92b37750',
  );
  assert.strictEqual(signer.signMessage('hello'), signer.signMessage(Buffer.from('hello')));
});

test("ethers, a second independent signer, gives the same signatures", () => {
  const { Wallet } = require('ethers');
  const wallet = new Wallet(`0x${KEY}`);
  const signer = unlockWallet(DOCUMENT_TEXT, PASSWORD);
  try {
    for (const message of ['hello', '', 'Grüße, 世界 🙂', new Uint8Array([0, 0x19, 0xff])]) {
      assert.strictEqual(signer.signMessage(message), wallet.signMessageSync(message));
    }
    for (const digest of ['00'.repeat(31) + '01', 'ab'.repeat(32), 'ff'.repeat(32)]) {
      assert.strictEqual(signer.signDigest(digest), wallet.signingKey.sign(`0x${digest}`).serialized);
    }
  } finally {
    signer.lock();
  }
});

test('lock() wipes the key: later signing throws ERR_TOLVANE_SIGNER_LOCKED, first of all checks', () => {
  const signer = unlockWallet(DOCUMENT_TEXT, PASSWORD);
  signer.lock();
  assert.strictEqual(signer.locked, true);
  assert.strictEqual(signer.address, ADDRESS);
  for (const call of [
    () => signer.signDigest(Buffer.alloc(32)),
    () => signer.signMessage('hi'),
    () => signer.signDigest(42), // the lock is reported before the argument
  ]) {
    const error = thrownBy(call);
    assert.ok(error instanceof Error);
    assert.strictEqual(error.code, 'ERR_TOLVANE_SIGNER_LOCKED');
    assert.strictEqual(error.message, 'signer is locked: unlock the document again to sign');
  }
  signer.lock();
  assert.strictEqual(signer.locked, true);
  // Another signer of the same document is not affected.
  assert.strictEqual(unlockWallet(DOCUMENT_TEXT, PASSWORD).locked, false);
});

test('lockAfterMs locks by itself, and its timer does not keep the process alive', async () => {
  const signer = unlockWallet(DOCUMENT_TEXT, PASSWORD, { lockAfterMs: 20 });
  assert.strictEqual(signer.locked, false);
  signer.signDigest(Buffer.alloc(32));
  await new Promise((resolve) => setTimeout(resolve, 80));
  assert.strictEqual(signer.locked, true);
  assert.strictEqual(thrownBy(() => signer.signMessage('x')).code, 'ERR_TOLVANE_SIGNER_LOCKED');

  const child = spawnSync(
    process.execPath,
    ['-e', `require(${JSON.stringify(path.join(__dirname, '..', '..'))})` +
      `.unlockWallet(${JSON.stringify(DOCUMENT_TEXT)}, ${JSON.stringify(PASSWORD)}, { lockAfterMs: 600000 })`],
    { encoding: 'utf8', timeout: 10000, env: process.env },
  );
  assert.strictEqual(child.status, 0, child.stderr || String(child.signal));
});

test('options are checked first, as Node checks them', () => {
  const cases = [
    [null, TypeError, 'ERR_INVALID_ARG_TYPE'],
    [5, TypeError, 'ERR_INVALID_ARG_TYPE'],
    [{ lockAfterMs: '20' }, TypeError, 'ERR_INVALID_ARG_TYPE'],
    [{ lockAfterMs: 0 }, RangeError, 'ERR_OUT_OF_RANGE'],
    [{ lockAfterMs: -5 }, RangeError, 'ERR_OUT_OF_RANGE'],
    [{ lockAfterMs: 1.5 }, RangeError, 'ERR_OUT_OF_RANGE'],
    [{ lockAfterMs: NaN }, RangeError, 'ERR_OUT_OF_RANGE'],
    // setTimeout would fire such a delay after 1 ms.
    [{ lockAfterMs: 2 ** 31 }, RangeError, 'ERR_OUT_OF_RANGE'],
  ];
  for (const [options, ErrorType, code] of cases) {
    // A document that would fail to read: the options fail first.
    const error = thrownBy(() => unlockWallet('not json', PASSWORD, options));
    assert.ok(error instanceof ErrorType, `${String(options)}: ${error}`);
    assert.strictEqual(error.code, code, error.message);
  }
  for (const options of [undefined, {}, { lockAfterMs: undefined }, { lockAfterMs: 2 ** 31 - 1 }]) {
    assert.strictEqual(unlockWallet(DOCUMENT_TEXT, PASSWORD, options).locked, false);
  }
});

test('unlocking refuses as decryptWallet does, with the same message and code', () => {
  const truncated = DOCUMENT_TEXT.slice(0, -1);
  const cases = [
    [DOCUMENT_TEXT, 'wrong'],
    [truncated, PASSWORD],
    ['{}', PASSWORD],
    [documentOf({ plaintext: Buffer.alloc(32, 1) }).replace(/"ciphertext":"../, '"ciphertext":"zz'), PASSWORD],
    [42, PASSWORD],
    [DOCUMENT_TEXT, undefined],
    [{ a: 1 }, Symbol('pw')],
  ];
  for (const [document, password] of cases) {
    const expected = thrownBy(() => addon.decryptWallet(document, password));
    assertVaultError(() => unlockWallet(document, password), expected.message, expected.code);
  }
});

test('unlocking checks what the document seals against its address', () => {
  const mismatch = "address mismatch: the document's address is not its key's";
  const other = '0x' + '11'.repeat(20);
  const cases = [
    [{ address: other }, mismatch],
    [{ address: ADDRESS.slice(2) }, mismatch], // the writer's form has the 0x
    [{ address: '0X' + ADDRESS.slice(2) }, mismatch],
    [{ address: ADDRESS + '00' }, mismatch],
    [{ address: '' }, mismatch],
    [{ plaintext: KEY_BYTES.subarray(0, 31) }, 'invalid private key: expected 32 bytes, got 31'],
    [{ plaintext: Buffer.concat([KEY_BYTES, Buffer.alloc(1)]) }, 'invalid private key: expected 32 bytes, got 33'],
    [{ plaintext: Buffer.alloc(32) }, 'invalid private key: signature error'],
    [{ plaintext: Buffer.from(N.toString(16), 'hex') }, 'invalid private key: signature error'],
  ];
  for (const [fields, message] of cases) {
    assertVaultError(() => unlockWallet(documentOf(fields), PASSWORD), message);
  }
  // Checksum casing passes, and the address is given back as stored.
  const mixed = '0x' + [...ADDRESS.slice(2)].map((c, i) => (i % 2 ? c.toUpperCase() : c)).join('');
  const signer = unlockWallet(documentOf({ address: mixed }), PASSWORD);
  assert.strictEqual(signer.address, mixed);
  assert.strictEqual(signer.address, addon.getWalletAddress(documentOf({ address: mixed })));
});

test('a bad digest or message is refused with Node\'s codes, and the error never shows it', () => {
  const signer = unlockWallet(DOCUMENT_TEXT, PASSWORD);
  const secretish = 'c0ffee'.repeat(11); // 66 digits
  // A view whose buffer went to another realm: empty, and a new view over
  // it throws a TypeError of V8's, without a code.
  const detachedView = (View) => {
    const view = new View(new ArrayBuffer(32));
    structuredClone(view.buffer, { transfer: [view.buffer] });
    return view;
  };
  const cases = [
    ['digest', 42, 'ERR_INVALID_ARG_TYPE'],
    ['digest', detachedView(Float64Array), 'ERR_INVALID_ARG_VALUE'],
    ['digest', detachedView(Uint8Array), 'ERR_INVALID_ARG_VALUE'],
    ['digest', detachedView(DataView), 'ERR_INVALID_ARG_VALUE'],
    ['message', detachedView(Float64Array), 'ERR_INVALID_ARG_VALUE'],
    ['message', detachedView(Uint8Array), 'ERR_INVALID_ARG_VALUE'],
    ['digest', null, 'ERR_INVALID_ARG_TYPE'],
    ['digest', undefined, 'ERR_INVALID_ARG_TYPE'],
    ['digest', Array(32).fill(1), 'ERR_INVALID_ARG_TYPE'],
    ['digest', new ArrayBuffer(32), 'ERR_INVALID_ARG_TYPE'],
    ['digest', Buffer.from(secretish.slice(0, 62), 'hex'), 'ERR_INVALID_ARG_VALUE'],
    ['digest', Buffer.from(secretish, 'hex'), 'ERR_INVALID_ARG_VALUE'],
    ['digest', secretish.slice(0, 63), 'ERR_INVALID_ARG_VALUE'],
    ['digest', '0x' + secretish.slice(0, 63), 'ERR_INVALID_ARG_VALUE'],
    ['digest', secretish, 'ERR_INVALID_ARG_VALUE'],
    ['digest', secretish.slice(0, 63) + 'g', 'ERR_INVALID_ARG_VALUE'],
    ['digest', '0X' + secretish.slice(0, 64), 'ERR_INVALID_ARG_VALUE'],
    ['digest', ' ' + secretish.slice(0, 64), 'ERR_INVALID_ARG_VALUE'],
    ['message', 42, 'ERR_INVALID_ARG_TYPE'],
    ['message', undefined, 'ERR_INVALID_ARG_TYPE'],
    ['message', { toString: () => secretish }, 'ERR_INVALID_ARG_TYPE'],
    ['message', [1, 2, 3], 'ERR_INVALID_ARG_TYPE'],
  ];
  for (const [argument, value, code] of cases) {
    const error = thrownBy(() =>
      argument === 'digest' ? signer.signDigest(value) : signer.signMessage(value),
    );
    const label = ArrayBuffer.isView(value) ? Object.prototype.toString.call(value) : String(value);
    assert.ok(error instanceof TypeError, `${argument} ${label}: ${error}`);
    assert.strictEqual(error.code, code, error.message);
    assert.ok(error.message.includes(`"${argument}"`), error.message);
    assert.ok(!/c0ffee|c0 ff/i.test(error.message), error.message);
  }
  assert.strictEqual(signer.locked, false);
});

test('the methods refuse a this that is not a Signer, and Signer cannot be made by hand', () => {
  const signer = unlockWallet(DOCUMENT_TEXT, PASSWORD);
  const prototype = Object.getPrototypeOf(signer);
  const getter = (name) => Object.getOwnPropertyDescriptor(prototype, name).get;
  const calls = [
    (self) => prototype.signDigest.call(self, Buffer.alloc(32)),
    (self) => prototype.signMessage.call(self, 'hi'),
    (self) => prototype.lock.call(self),
    (self) => getter('locked').call(self),
    (self) => getter('address').call(self),
  ];
  for (const self of [{}, undefined, Object.create(prototype), new Proxy(signer, {})]) {
    for (const call of calls) {
      const error = thrownBy(() => call(self));
      assert.ok(error instanceof TypeError, String(error));
      assert.strictEqual(error.code, 'ERR_INVALID_ARG_TYPE');
    }
  }
  assert.strictEqual(signer.locked, false);
  assert.strictEqual(thrownBy(() => new signer.constructor()).code, 'ERR_ILLEGAL_CONSTRUCTOR');
  // Nothing enumerable, so nothing of the handle shows in logs or JSON.
  assert.deepStrictEqual(Object.keys(signer), []);
  assert.strictEqual(JSON.stringify(signer), '{}');
});

test('the native handle is checked by its type tag: another registration\'s handle is refused', () => {
  const session = loadSession();
  const handle = session.unlockSigner(DOCUMENT_TEXT, PASSWORD);
  assert.deepStrictEqual(Object.keys(handle), ['address']);
  assert.strictEqual(handle.address, ADDRESS);
  checkSignature(session.signDigest(handle, Buffer.alloc(32)), Buffer.alloc(32));

  // The same file registered a second time: a module instance of its own.
  const other = { exports: {} };
  process.dlopen(other, path.join(path.dirname(loadedAddonPath()), 'tolvane_vault_session.node'));
  const foreign = other.exports.unlockSigner(DOCUMENT_TEXT, PASSWORD);
  for (const value of [foreign, { address: ADDRESS }, {}, null, 'handle']) {
    for (const call of [
      () => session.signDigest(value, Buffer.alloc(32)),
      () => session.signMessage(value, Buffer.alloc(1)),
      () => session.lockSigner(value),
    ]) {
      const error = thrownBy(call);
      assert.ok(error instanceof TypeError, String(error));
      assert.strictEqual(error.code, 'ERR_INVALID_ARG_TYPE');
    }
  }
  assert.strictEqual(other.exports.signDigest(foreign, Buffer.alloc(32)), session.signDigest(handle, Buffer.alloc(32)));

  // The native side takes a Uint8Array only, and checks the length itself.
  const cases = [
    [() => session.signDigest(handle, new DataView(new ArrayBuffer(32))), 'ERR_INVALID_ARG_TYPE'],
    [() => session.signDigest(handle, '00'.repeat(32)), 'ERR_INVALID_ARG_TYPE'],
    [() => session.signMessage(handle, 'text'), 'ERR_INVALID_ARG_TYPE'],
    [() => session.signDigest(handle, new Uint8Array(33)), 'ERR_INVALID_ARG_VALUE'],
  ];
  for (const [call, code] of cases) assert.strictEqual(thrownBy(call).code, code);

  session.lockSigner(handle);
  session.lockSigner(handle);
  assert.strictEqual(thrownBy(() => session.signDigest(handle, Buffer.alloc(32))).code, 'ERR_TOLVANE_SIGNER_LOCKED');
});

test('a document that importWallet wrote unlocks to its key\'s signer', () => {
  const signer = unlockWallet(addon.importWallet(KEY, PASSWORD), PASSWORD);
  assert.strictEqual(signer.address, ADDRESS);
  checkSignature(signer.signMessage('standard cost'), eip191Digest(Buffer.from('standard cost')));
});

// The memory scan of tests/js/memory-scan.test.js, for a signer: a child
// unlocks a document, signs with it and then keeps it, locks it, or drops it
// and collects it; then it is stopped and all of its memory read. The key
// never becomes a JavaScript value there, so once the signer is locked or
// collected no copy of its bytes may be anywhere, V8's heap included; while
// it is kept the scan must find the one it holds.
function memoryOfSigner(document, ending) {
  const child = spawn(process.execPath, ['--expose-gc', '-e', `
    (async () => {
      let signer = require(${JSON.stringify(path.join(__dirname, '..', '..'))})
        .unlockWallet(process.argv[1], require(${JSON.stringify(require.resolve('./helpers/scan-secrets.js'))}).password());
      signer.signDigest(Buffer.alloc(32, 1));
      signer.signMessage('scan');
      if (process.argv[2] === 'lock') signer.lock();
      if (process.argv[2] === 'drop') {
        signer = null;
        globalThis.gc();
        // Node-API finalizers run on the next turn of the loop after the collection.
        await new Promise(setImmediate);
      }
      process.stdout.write('ready\\n');
      process.stdin.resume();
    })();
  `, document, ending], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code, signal) => reject(new Error(`child ended (${code ?? signal}) before reporting`)));
    child.stdout.once('data', () => {
      try {
        child.kill('SIGSTOP');
        for (let i = 0; !/^\d+ \(.*\) [Tt]/s.test(fs.readFileSync(`/proc/${child.pid}/stat`, 'utf8')); i++) {
          if (i === 1000) throw new Error('the child did not stop');
        }
        const parts = readClassified(child.pid);
        parts.smaps = fs.readFileSync(`/proc/${child.pid}/smaps`, 'utf8');
        parts.limits = fs.readFileSync(`/proc/${child.pid}/limits`, 'utf8');
        resolve(parts);
      } catch (error) {
        reject(error);
      } finally {
        child.kill('SIGKILL');
      }
    });
  });
}

// The Locked: size (kB) of the mapping of /proc/PID/smaps text that holds
// `address`.
function lockedAt(smaps, address) {
  let inside = false;
  for (const line of smaps.split('\n')) {
    const range = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (range) inside = address >= parseInt(range[1], 16) && address < parseInt(range[2], 16);
    else if (inside && line.startsWith('Locked:')) return Number(line.split(/\s+/)[1]);
  }
  return 0;
}

const scanSkip = process.platform !== 'linux' ? 'needs Linux /proc'
  : /libasan/.test(process.env.LD_PRELOAD ?? '') ? 'not under AddressSanitizer' : false;

test('an unlocked signer holds one copy of the key, on a locked page, and none is left once it is locked or collected', { skip: scanSkip }, async (t) => {
  const key = Buffer.from(scanSecrets.keyHex(), 'hex');
  const document = JSON.stringify(sealDocument({
    plaintext: key, password: scanSecrets.password(), n: 16, r: 1, p: 1, address: addressOf(key.toString('hex')),
  }));
  const forms = [key, Buffer.from(key).reverse(), Buffer.from(key.toString('hex'))];
  const count = (parts) => forms.map((form) =>
    parts.reduce((sum, part) => sum + runsOf(form, part.bytes, form.length === 32 ? 32 : 12).length, 0));
  let unlocked;
  try {
    unlocked = await memoryOfSigner(document, 'keep');
  } catch (error) {
    if (/EACCES|EPERM/.test(error.code ?? '')) return t.skip(`cannot read the child's memory: ${error.message}`);
    throw error;
  }
  // While unlocked: the key's bytes exactly once, as stored, in locked pages
  // (where the process may lock memory at all); no limbs, no text.
  assert.deepStrictEqual(count(unlocked), [1, 0, 0], 'an unlocked signer holds one copy of the key');
  const [where] = unlocked.flatMap((part) => runsOf(key, part.bytes, 32).map((run) => part.start + run.at));
  const mayLock = !/^Max locked memory\s+0\s/m.test(unlocked.limits);
  if (mayLock) assert.ok(lockedAt(unlocked.smaps, where) > 0, 'the key is not on a locked page');
  assert.deepStrictEqual(count(await memoryOfSigner(document, 'lock')), [0, 0, 0], 'locked');
  assert.deepStrictEqual(count(await memoryOfSigner(document, 'drop')), [0, 0, 0], 'collected');
});
