// importKeystoreV3 of a standard v3 file (scrypt n = 262144, r = 8, p = 1,
// written by ethers) against ethers' Wallet.fromEncryptedJson of the same
// file, alternating in one process: medians and their ratio. Our call does
// more: it opens the file and seals the key again (a second scrypt at
// N = 2^18, derived on a second thread meanwhile), where ethers only opens
// it; decryptWallet of a standard document (one scrypt at N = 2^18) runs
// beside them for the cost of one derivation.
'use strict';
const os = require('node:os');
const { Wallet, encryptKeystoreJson } = require('ethers');
const vault = require('..');
const { median, printTable } = require('./common.js');

const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
const PASSWORD = 'benchmark password';
const N = 262144;

// Milliseconds of one awaited call of fn().
async function timed(fn) {
  const start = process.hrtime.bigint();
  await fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function main() {
  const wallet = Wallet.createRandom();
  const file = await encryptKeystoreJson(
    { address: wallet.address, privateKey: wallet.privateKey }, PASSWORD, { scrypt: { N, r: 8, p: 1 } },
  );
  const candidates = [
    ['importKeystoreV3 (open + seal again)', async () => vault.importKeystoreV3(file, PASSWORD)],
    ['ethers Wallet.fromEncryptedJson (open)', async () => Wallet.fromEncryptedJson(file, PASSWORD)],
  ];
  const oneDerivation = async () => vault.decryptWallet(document, PASSWORD);
  // Warm-up, and a check that both open the same key.
  const document = vault.importKeystoreV3(file, PASSWORD);
  const opened = await candidates[1][1]();
  if (vault.decryptWallet(document, PASSWORD) !== opened.privateKey) throw new Error('the two disagree');
  candidates.push(['for scale: decryptWallet (one scrypt)', oneDerivation]);

  const times = candidates.map(() => []);
  for (let round = 0; round < ROUNDS; round++) {
    for (let k = 0; k < candidates.length; k++) {
      const i = (round + k) % candidates.length;
      times[i].push(await timed(candidates[i][1]));
    }
  }
  const medians = times.map(median);
  printTable(
    `v3 file (scrypt n = ${N}, r = 8, p = 1) opened, ${ROUNDS} alternating rounds, medians; ` +
      `os.availableParallelism() = ${os.availableParallelism()}`,
    ['call', 'median ms'],
    candidates.map(([name], i) => [name, medians[i].toFixed(0)]),
  );
  console.log(`ratio importKeystoreV3 / ethers: ${(medians[0] / medians[1]).toFixed(2)}`);
  console.log(`ratio one derivation / ethers: ${(medians[2] / medians[1]).toFixed(2)}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
