#!/usr/bin/env node
// The package's main job, end to end: harden the process, seal a new key
// under a password, read the address back, open the document again and show
// that the key matches. Prints the time each step took.
'use strict';

const { execFileSync } = require('node:child_process');
const vault = require('..');

function timed(label, fn) {
  const start = process.hrtime.bigint();
  const value = fn();
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  console.log(`${label.padEnd(34)} ${ms.toFixed(1).padStart(8)} ms`);
  return value;
}

timed('hardenProcess()', () => vault.hardenProcess());
// A child inherits the limits; the shell reports them.
const limits = execFileSync('sh', ['-c', 'echo "$(ulimit -S -c) $(ulimit -H -c)"']).toString().trim();
console.log(`core-file limit (soft hard): ${limits}`);

const password = 'correct horse battery staple';
const document = timed('createWallet(password)', () => vault.createWallet(password));
const address = timed('getWalletAddress(document)', () => vault.getWalletAddress(document));
const key = timed('decryptWallet(document, password)', () => vault.decryptWallet(document, password));
const again = timed('importWallet(key, password)', () => vault.importWallet(key, password));
const sameAddress = vault.getWalletAddress(again) === address;
const sameKey = timed('decryptWallet(imported, password)', () => vault.decryptWallet(again, password)) === key;

console.log(`\ndocument (${document.length} bytes):\n${JSON.stringify(JSON.parse(document), null, 2)}`);
console.log(`\naddress: ${address}`);
console.log(`opened again: key of ${(key.length - 2) / 2} bytes; re-imported address ${sameAddress ? 'matches' : 'DIFFERS'}, key ${sameKey ? 'matches' : 'DIFFERS'}`);
try {
  vault.decryptWallet(document, 'wrong password');
} catch (error) {
  console.log(`wrong password: ${error.code}: ${error.message}`);
}
if (!sameAddress || !sameKey || limits !== '0 0') process.exit(1);
