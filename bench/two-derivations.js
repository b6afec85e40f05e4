// The operations that derive twice, changePassword (open, then seal under the
// new password) and exportKeystoreV3 with scrypt (open, then seal the v3
// file), against two crypto.scryptSync calls of the same cost (N = 2^18,
// r = 8, p = 1) and one decryptWallet for scale, alternating in one process,
// rotated: medians and ratios. changePassword derives its sealing key on a
// second thread while it opens the document.
//
//   node bench/two-derivations.js     (BENCH_ROUNDS=9)
'use strict';
const crypto = require('node:crypto');
const vault = require('..');
const { alternate, printTable, cpuDescription } = require('./common.js');
const { STANDARD_SCRYPT, STANDARD_PASSWORD: PASSWORD, standardDocument } = require('../fixtures');

const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 9));

function main() {
  const document = standardDocument();
  const salt = crypto.randomBytes(32);
  const candidates = [
    ['changePassword', () => vault.changePassword(document, PASSWORD, 'another password')],
    ['exportKeystoreV3 (scrypt)', () => vault.exportKeystoreV3(document, PASSWORD, { password: 'v3 password' })],
    ['two Node crypto.scryptSync', () => {
      crypto.scryptSync(PASSWORD, salt, 32, STANDARD_SCRYPT);
      crypto.scryptSync('another password', salt, 32, STANDARD_SCRYPT);
    }],
    ['decryptWallet (one derivation)', () => vault.decryptWallet(document, PASSWORD)],
  ];
  const times = alternate(candidates.map(([, fn]) => fn), ROUNDS);
  const two = times[2];
  console.log(`\n${cpuDescription()}`);
  printTable(`Two derivations, N = 2^18, r = 8, p = 1 (medians of ${ROUNDS}, alternating, rotated)`,
    ['candidate', 'time', 'ratio to two scryptSync (target <= 0.60)'],
    candidates.map(([name], i) => [name, `${times[i].toFixed(1)} ms`, (times[i] / two).toFixed(3)]));
}

main();
