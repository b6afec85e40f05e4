// createWallet, importWallet and decryptWallet against a reference that does
// the same work with Node's own crypto (crypto.scryptSync with the same N, r,
// p, then AES-256-GCM), alternating in one process; then the peak memory of
// one call, each in a fresh child process.
'use strict';
const crypto = require('node:crypto');
const { loadAddon, alternate, memoryMiB, memoryOfOneCall, printTable } = require('./common.js');
const { STANDARD_SCRYPT: SCRYPT, STANDARD_PASSWORD } = require('../fixtures/standard-cost.js');

const ROUNDS = Number(process.env.BENCH_ROUNDS || 7);

// The reference: seal and open with Node's crypto, same parameters and work.
const reference = {
  seal(keyBytes, password) {
    const salt = crypto.randomBytes(32);
    const key = crypto.scryptSync(password, salt, 32, SCRYPT);
    const iv = crypto.randomBytes(12);
    const cipher = crypto.createCipheriv('aes-256-gcm', key, iv);
    const ciphertext = Buffer.concat([cipher.update(keyBytes), cipher.final()]);
    return JSON.stringify({ salt: salt.toString('hex'), iv: iv.toString('hex'), ciphertext: ciphertext.toString('hex'), tag: cipher.getAuthTag().toString('hex') });
  },
  open(text, password) {
    const { crypto: c } = JSON.parse(text);
    const key = crypto.scryptSync(password, Buffer.from(c.kdfparams.salt, 'hex'), 32, SCRYPT);
    const decipher = crypto.createDecipheriv('aes-256-gcm', key, Buffer.from(c.cipherparams.iv, 'hex'));
    decipher.setAuthTag(Buffer.from(c.cipherparams.tag, 'hex'));
    return Buffer.concat([decipher.update(Buffer.from(c.ciphertext, 'hex')), decipher.final()]).toString('hex');
  },
};

function main() {
  const vault = loadAddon();
  const password = STANDARD_PASSWORD;
  const keyHex = crypto.randomBytes(32).toString('hex');
  const keyBytes = Buffer.from(keyHex, 'hex');
  const document = vault.importWallet(keyHex, password);

  const [create, createRef, imp, impRef, open, openRef] = alternate([
    () => vault.createWallet(password),
    () => reference.seal(crypto.randomBytes(32), password),
    () => vault.importWallet(keyHex, password),
    () => reference.seal(keyBytes, password),
    () => vault.decryptWallet(document, password),
    () => reference.open(document, password),
  ], ROUNDS);
  const row = (name, ours, ref) => [name, `${ours.toFixed(0)} ms`, `${ref.toFixed(0)} ms`, (ours / ref).toFixed(3)];
  printTable(`Sealing and opening, N = 2^18, r = 8, p = 1 (medians of ${ROUNDS}, alternating, rotated)`,
    ['operation', 'tolvane-vault', 'Node crypto reference', 'ratio'],
    [row('createWallet', create, createRef), row('importWallet', imp, impRef), row('decryptWallet', open, openRef)]);

  if (memoryMiB()) {
    const setup = "const doc = vault.importWallet('11'.repeat(32), 'pw');";
    const ours = memoryOfOneCall(setup, "vault.decryptWallet(doc, 'pw');");
    const ref = memoryOfOneCall(setup,
      `require('node:crypto').scryptSync('pw', Buffer.alloc(32), 32, ${JSON.stringify(SCRYPT)});`);
    printTable('Memory of one call above the process baseline (fresh process each)',
      ['', 'peak', 'after the call'],
      [['decryptWallet', `${ours.peak.toFixed(1)} MiB`, `${ours.left.toFixed(1)} MiB`],
        ['Node crypto scryptSync', `${ref.peak.toFixed(1)} MiB`, `${ref.left.toFixed(1)} MiB`]]);
  }
}

main();
