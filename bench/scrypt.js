// scrypt with N = 2^18, r = 8, p = 1, 32-byte output, the cost of every
// standard document: the addon (decryptWallet end to end) against Node's own
// crypto.scryptSync and the pure-JavaScript @noble/hashes scrypt, alternating
// in one process; the addon at N = 2^10 (256 calls) as the compute floor;
// the memory of one call is measured by wallet.js.
//
//   node bench/scrypt.js          (BENCH_ROUNDS=8, TOLVANE_ADDON_DIR=folder optional)
'use strict';
const crypto = require('node:crypto');
const { loadAddon, alternate, printTable } = require('./common.js');
const { STANDARD_SCRYPT, STANDARD_PASSWORD: PASSWORD, standardDocument } = require('../fixtures');

const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 8));
const FLOOR_REPEAT = 256;  // 256 x N = 2^10 is the work of one N = 2^18

async function main() {
  const vault = loadAddon();
  const { scrypt: nobleScrypt } = await import('@noble/hashes/scrypt.js');
  const standard = standardDocument();
  const small = standardDocument(2 ** 10);
  const salt = crypto.randomBytes(32);
  const { N, r, p } = STANDARD_SCRYPT;

  const [ours, node, noble, floor] = alternate([
    () => vault.decryptWallet(standard, PASSWORD),
    () => crypto.scryptSync(PASSWORD, salt, 32, STANDARD_SCRYPT),
    () => nobleScrypt(PASSWORD, salt, { N, r, p, dkLen: 32 }),
    () => { for (let k = 0; k < FLOOR_REPEAT; k++) vault.decryptWallet(small, PASSWORD); },
  ], ROUNDS);

  const ms = (t) => `${t.toFixed(1)} ms`;
  printTable(`scrypt N = 2^18, r = 8, p = 1, dklen 32 (medians of ${ROUNDS}, alternating, rotated)`,
    ['candidate', 'time', 'tolvane-vault / candidate'],
    [['tolvane-vault decryptWallet', ms(ours), '1.000'],
      ['Node crypto.scryptSync', ms(node), (ours / node).toFixed(3)],
      ['@noble/hashes scrypt', ms(noble), (ours / noble).toFixed(3)],
      [`tolvane-vault ${FLOOR_REPEAT} x N = 2^10`, ms(floor), (ours / floor).toFixed(3)]]);
}

main().catch((error) => { console.error(error); process.exit(1); });
