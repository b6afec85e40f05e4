'use strict';
// No secret outside locked memory: each call runs in a child process, which
// is then stopped and has all of its memory read (helpers/process-memory.js
// says how the regions are told apart). Anywhere in the process: no copy of
// the private key's 32 bytes (as stored, or reversed as libsecp256k1's scalar
// limbs hold them) nor of the 32 bytes scrypt derived. In native memory (the
// malloc heaps, the threads' stacks, the libraries' data, and the memory no
// class claims): no run of 12 or more bytes of the password or of the key's
// hex digits. V8's heap is left out of that: the JavaScript strings the
// caller passed and got back live there, out of the addon's reach.
//
// Regions that no class claims count as native: they are mostly other
// anonymous mappings (V8 reservations outside its page headers, libuv,
// OpenSSL), where a stray copy would be just as readable, so an unproven
// region is held to the stricter rule.
//
// Linux only, and it needs to read another process's memory (root, or
// ptrace rights over its own children). It does not run on the arm64 build
// under qemu-user: Node.js itself does not start under qemu-user here, and a
// process under qemu-user has the emulator's memory layout, not the target's.
const { test } = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const addonPath = require('./addon-path.js');
const { sealDocument } = require('../../fixtures');
const { writeV3File } = require('../../fixtures/v3-file.js');
const secrets = require('./helpers/scan-secrets.js');
const { readClassified, runsOf } = require('./helpers/process-memory.js');

const childScript = path.join(__dirname, 'helpers', 'memory-scan-child.js');
const NATIVE = new Set(['malloc', 'stack', 'data', 'unknown']);
const TEXT_RUN = 12;

const password = secrets.password();
const wrongPassword = secrets.wrongPassword();
const keyHex = secrets.keyHex();
// A cheap document (n = 2^10) for the decrypt calls, sealed by Node's crypto.
const cheapDocument = JSON.stringify(
  sealDocument({ plaintext: Buffer.from(keyHex, 'hex'), password, n: 1024 }),
);

// A document of the standard cost, for a derivation that runs long enough to
// be stopped halfway.
const standardDocument = JSON.stringify(
  sealDocument({ plaintext: Buffer.from(keyHex, 'hex'), password, n: 2 ** 18 }),
);

function derivedKey(document, secret) {
  const { n, r, p, dklen, salt } = JSON.parse(document).crypto.kdfparams;
  return crypto.scryptSync(secret, Buffer.from(salt, 'hex'), dklen, { N: n, r, p, maxmem: 2 ** 30 });
}

function waitForStop(pid) {
  for (let i = 0; i < 1000; i++) {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    if (/^\d+ \(.*\) [Tt]/s.test(stat)) return;
  }
  throw new Error(`child ${pid} did not stop`);
}

// Runs `call` in a child; once it has returned, stops the child and reads its
// memory. Resolves with { document, parts }.
function runStopped(call, document) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [childScript, call, addonPath, document ?? ''], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    let out = '';
    child.on('error', reject);
    child.on('exit', (code, signal) => {
      if (!out.includes('\n')) reject(new Error(`child ended (${code ?? signal}) before reporting`));
    });
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (!out.includes('\n')) return;
      try {
        child.kill('SIGSTOP');
        waitForStop(child.pid);
        const parts = readClassified(child.pid);
        resolve({ document: JSON.parse(out).document, parts });
      } catch (error) {
        reject(error);
      } finally {
        child.kill('SIGKILL');
      }
    });
  });
}

// Counts the findings of each secret by region class:
// { 'key bytes': { malloc: 1, … }, … }.
function findings(parts, forms) {
  const found = {};
  for (const { label, bytes: secret, minimum } of forms) {
    found[label] = {};
    for (const part of parts) {
      const runs = runsOf(secret, part.bytes, minimum).length;
      if (runs > 0) found[label][part.kind] = (found[label][part.kind] ?? 0) + runs;
    }
  }
  return found;
}

function canReadChildren() {
  if (process.platform !== 'linux') return 'needs Linux /proc';
  // AddressSanitizer's shadow memory is tens of GiB of mappings that no scan
  // should read, and its allocator keeps freed blocks in quarantine anyway.
  if (/libasan/.test(process.env.LD_PRELOAD ?? '')) return 'not under AddressSanitizer';
  try {
    fs.readFileSync(`/proc/${process.pid}/maps`);
    return undefined;
  } catch {
    return 'cannot read /proc maps';
  }
}

const CALLS = [
  { call: 'createWallet', typed: password },
  { call: 'importWallet', typed: password },
  { call: 'decryptWallet', typed: password, document: cheapDocument },
  { call: 'decryptWalletWrong', typed: wrongPassword, document: cheapDocument, refused: true },
  { call: 'promisesDecryptWallet', typed: password, document: cheapDocument },
  { call: 'promisesImportWallet', typed: password },
  { call: 'promisesDecryptWalletAborted', typed: password, document: standardDocument, refused: true },
];

// The forms of each secret that the scan looks for after a call.
function secretForms(sealed, typed, key, refused) {
  const forms = [
    { label: 'derived key', bytes: derivedKey(sealed, typed), minimum: 32 },
    { label: 'password text', bytes: Buffer.from(typed), minimum: TEXT_RUN },
  ];
  if (!refused) {
    forms.push(
      { label: 'key bytes', bytes: key, minimum: 32 },
      { label: 'key bytes reversed', bytes: Buffer.from(key).reverse(), minimum: 32 },
      { label: 'key text', bytes: Buffer.from(key.toString('hex')), minimum: TEXT_RUN },
    );
  }
  return forms;
}

// Runs the scan, or returns a reason to skip it.
async function scan(call, document) {
  try {
    return await runStopped(call, document);
  } catch (error) {
    if (/EACCES|EPERM/.test(error.code ?? '')) return `cannot read the child's memory: ${error.message}`;
    throw error;
  }
}

function report(t, parts, found) {
  const sizes = {};
  for (const part of parts) sizes[part.kind] = (sizes[part.kind] ?? 0) + part.bytes.length;
  const mib = Object.entries(sizes).map(([k, v]) => `${k} ${(v / 2 ** 20).toFixed(1)} MiB`);
  t.diagnostic(`read: ${mib.join(', ')}`);
  for (const [label, byKind] of Object.entries(found)) t.diagnostic(`${label}: ${JSON.stringify(byKind)}`);
}

const inNative = (byKind) => Object.fromEntries(Object.entries(byKind).filter(([k]) => NATIVE.has(k)));

const skip = canReadChildren();

test('the scan finds secrets left in native memory on purpose', { skip }, async (t) => {
  const result = await scan('leakedOnPurpose');
  if (typeof result === 'string') return t.skip(result);
  const key = Buffer.from(keyHex, 'hex');
  const found = findings(result.parts, secretForms(cheapDocument, password, key, false));
  report(t, result.parts, found);
  assert.ok(Object.keys(inNative(found['key bytes'])).length > 0, 'key bytes not found');
  assert.ok(Object.keys(inNative(found['password text'])).length > 0, 'password text not found');
});

for (const { call, typed, document, refused } of CALLS) {
  test(`memory after ${call}`, { skip }, async (t) => {
    const result = await scan(call, document);
    if (typeof result === 'string') return t.skip(result);
    const sealed = result.document ?? document;
    // createWallet's key is random: learn it from its document, after the scan.
    const key = call === 'createWallet'
      ? Buffer.from(require(addonPath).decryptWallet(sealed, password).slice(2), 'hex')
      : Buffer.from(keyHex, 'hex');
    const found = findings(result.parts, secretForms(sealed, typed, key, refused));
    report(t, result.parts, found);
    await t.test('no raw key bytes anywhere', () => {
      for (const label of ['derived key', 'key bytes', 'key bytes reversed']) {
        if (found[label]) assert.deepStrictEqual(found[label], {}, `${label} found after ${call}`);
      }
    });
    await t.test('no password or key text in native memory', () => {
      for (const label of ['password text', 'key text']) {
        if (found[label]) assert.deepStrictEqual(inNative(found[label]), {}, `${label} found after ${call}`);
      }
    });
  });
}

// changePassword never makes a key text: none anywhere, V8's heap included.
// Both derived keys (the old password's and the new one's) are gone too.
test('memory after changePassword', { skip }, async (t) => {
  const result = await scan('changePassword', cheapDocument);
  if (typeof result === 'string') return t.skip(result);
  const key = Buffer.from(keyHex, 'hex');
  const forms = [
    ...secretForms(cheapDocument, password, key, false),
    { label: 'new derived key', bytes: derivedKey(result.document, wrongPassword), minimum: 32 },
    { label: 'new password text', bytes: Buffer.from(wrongPassword), minimum: TEXT_RUN },
  ];
  const found = findings(result.parts, forms);
  report(t, result.parts, found);
  for (const label of ['derived key', 'new derived key', 'key bytes', 'key bytes reversed', 'key text']) {
    assert.deepStrictEqual(found[label], {}, `${label} found after changePassword`);
  }
  for (const label of ['password text', 'new password text']) {
    assert.deepStrictEqual(inNative(found[label]), {}, `${label} found after changePassword`);
  }
});

// The 32 bytes a v3 file derives (PBKDF2 only: the scans write and read those).
function v3DerivedKey(text, secret) {
  const { c, salt } = JSON.parse(text).crypto.kdfparams;
  return crypto.pbkdf2Sync(secret, Buffer.from(salt, 'hex'), c, 32, 'sha256');
}

// The v3 functions never make a key text either: on the way in, the v3
// file's derived key and the new document's are gone; on the way out, the
// document's and the v3 file's.
const cheapV3File = JSON.stringify(
  writeV3File({ key: Buffer.from(keyHex, 'hex'), password, kdf: 'pbkdf2', c: 1000 }),
);
for (const { call, input, derived } of [
  {
    call: 'importKeystoreV3',
    input: cheapV3File,
    derived: (output) => [v3DerivedKey(cheapV3File, password), derivedKey(output, wrongPassword)],
  },
  {
    call: 'exportKeystoreV3',
    input: cheapDocument,
    derived: (output) => [derivedKey(cheapDocument, password), v3DerivedKey(output, wrongPassword)],
  },
]) {
  test(`memory after ${call}`, { skip }, async (t) => {
    const result = await scan(call, input);
    if (typeof result === 'string') return t.skip(result);
    const key = Buffer.from(keyHex, 'hex');
    const [inKey, outKey] = derived(result.document);
    const forms = [
      { label: 'derived key in', bytes: inKey, minimum: 32 },
      { label: 'derived key out', bytes: outKey, minimum: 32 },
      { label: 'key bytes', bytes: key, minimum: 32 },
      { label: 'key bytes reversed', bytes: Buffer.from(key).reverse(), minimum: 32 },
      { label: 'key text', bytes: Buffer.from(keyHex), minimum: TEXT_RUN },
      { label: 'password text', bytes: Buffer.from(password), minimum: TEXT_RUN },
      { label: 'new password text', bytes: Buffer.from(wrongPassword), minimum: TEXT_RUN },
    ];
    const found = findings(result.parts, forms);
    report(t, result.parts, found);
    for (const label of ['derived key in', 'derived key out', 'key bytes', 'key bytes reversed', 'key text']) {
      assert.deepStrictEqual(found[label], {}, `${label} found after ${call}`);
    }
    for (const label of ['password text', 'new password text']) {
      assert.deepStrictEqual(inNative(found[label]), {}, `${label} found after ${call}`);
    }
  });
}
