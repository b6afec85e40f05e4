'use strict';
// One worker thread of the concurrency load (tests/js/concurrency.test.js,
// scripts/soak.js). It loads the addon into its own environment and, until
// its time is up, runs a fixed rotation of calls, checking every result
// against Node's crypto and @noble:
//   - importWallet of a random key, then decryptWallet of that document:
//     the address and the key come back (two full-cost derivations);
//   - createWallet, then decryptWallet: the key's address is the document's
//     (two full-cost derivations), on every `createEvery`-th round;
//   - decryptWallet of low-cost documents sealed by Node's crypto, with the
//     right password and a wrong one;
//   - getWalletAddress, and the exact messages for malformed input.
// Reports { calls, failures } to its parent; a failure is a short text.
const { parentPort, workerData } = require('node:worker_threads');
const crypto = require('node:crypto');
const { addressOf, sealDocument } = require('../keystore-fixtures.js');

const vault = require(workerData.addonPath);
const deadline = Date.now() + workerData.seconds * 1000;
const calls = { createWallet: 0, importWallet: 0, decryptWallet: 0, getWalletAddress: 0, refused: 0 };
const failures = [];

function expect(what, actual, expected) {
  if (actual !== expected && failures.length < 20) {
    failures.push(`${what}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
  }
}

function refusedWith(fn, message) {
  calls.refused++;
  try {
    fn();
    expect('refusal', 'no error', message);
  } catch (error) {
    expect('refusal', error.message, message);
  }
}

// Low-cost documents, each with its own key and password.
const cheap = Array.from({ length: 4 }, (_, i) => {
  const key = crypto.randomBytes(32).toString('hex');
  const password = `pw-${workerData.index}-${i}`;
  const text = JSON.stringify(
    sealDocument({ plaintext: Buffer.from(key, 'hex'), password, n: 64, r: 2, p: 1, address: addressOf(key) }),
  );
  return { key, password, text, address: addressOf(key) };
});

for (let round = 0; Date.now() < deadline || round === 0; round++) {
  const key = crypto.randomBytes(32).toString('hex');
  const password = crypto.randomBytes(8).toString('base64');
  const imported = vault.importWallet(round % 2 ? key.toUpperCase() : `0x${key}`, password);
  calls.importWallet++;
  expect('imported address', vault.getWalletAddress(imported), addressOf(key));
  expect('opened import', vault.decryptWallet(imported, password), `0x${key}`);
  calls.getWalletAddress++;
  calls.decryptWallet++;

  if (round % workerData.createEvery === 0) {
    const created = vault.createWallet(password);
    calls.createWallet++;
    const opened = vault.decryptWallet(created, password);
    calls.decryptWallet++;
    expect('created address', addressOf(opened.slice(2)), vault.getWalletAddress(created));
    calls.getWalletAddress++;
  }

  // Many cheap calls for each costly one.
  for (let i = 0; i < 25; i++) {
    const doc = cheap[i % cheap.length];
    expect('opened cheap', vault.decryptWallet(doc.text, doc.password), `0x${doc.key}`);
    expect('address', vault.getWalletAddress(doc.text), doc.address);
    calls.decryptWallet++;
    calls.getWalletAddress++;
  }
  refusedWith(() => vault.decryptWallet(cheap[0].text, 'wrong'), 'decrypt failed: authentication failed');
  refusedWith(() => vault.importWallet(`0X${key}`, password), "invalid private key hex: Invalid character 'X' at position 1");
  refusedWith(() => vault.getWalletAddress('{}'), 'invalid keystore json: missing field `version` at line 1 column 2');
}

parentPort.postMessage({ calls, failures });
