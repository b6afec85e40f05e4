// scrypt with N = 2^18, r = 8, p = 1, 32-byte output, the cost of every
// standard document: the addon (decryptWallet end to end) against Node's own
// crypto.scryptSync and the pure-JavaScript @noble/hashes scrypt, alternating
// in one process; the addon at N = 2^10 (256 calls) as the compute floor;
// then the memory of one call in a fresh child process.
//
//   node bench/scrypt.js          (BENCH_ROUNDS=8, TOLVANE_ADDON=path optional)
'use strict';
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
const { loadAddon, median, timeOnce, memoryMiB, printTable } = require('./common.js');

const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 8));
const PASSWORD = 'correct horse battery staple';
const FLOOR_REPEAT = 256;  // 256 x N = 2^10 is the work of one N = 2^18

// Runs the candidates in turn, `rounds` times, and returns the median
// milliseconds of each. Round k starts with candidate k mod n, so every
// candidate follows every other equally often: under a hypervisor that
// reclaims freed memory, a call costs more after some kinds of work than
// after others, and a fixed order would always bill the same candidate.
function alternateRotating(fns, rounds) {
  const times = fns.map(() => []);
  for (let round = 0; round < rounds; round++) {
    for (let k = 0; k < fns.length; k++) {
      const i = (round + k) % fns.length;
      times[i].push(timeOnce(fns[i]));
    }
  }
  return times.map(median);
}

// A keystore document sealed with Node's crypto at cost n (r = 8, p = 1).
function sealedDocument(n) {
  const salt = crypto.randomBytes(32);
  const iv = crypto.randomBytes(12);
  const key = crypto.scryptSync(PASSWORD, salt, 32, { N: n, r: 8, p: 1, maxmem: 2 ** 29 });
  const cipher = crypto.createCipheriv('aes-256-gcm', key, iv);
  const ciphertext = Buffer.concat([cipher.update(crypto.randomBytes(32)), cipher.final()]);
  return JSON.stringify({
    version: 3,
    id: crypto.randomUUID(),
    address: '0x' + '00'.repeat(20),
    crypto: {
      cipher: 'aes-256-gcm',
      ciphertext: ciphertext.toString('hex'),
      cipherparams: { iv: iv.toString('hex'), tag: cipher.getAuthTag().toString('hex') },
      kdf: 'scrypt',
      kdfparams: { n, r: 8, p: 1, dklen: 32, salt: salt.toString('hex') },
    },
  });
}

// Peak and remaining resident memory of one decryptWallet above the child's
// baseline. The peak is reset through /proc/self/clear_refs (Linux) first.
function memoryOfOneCall() {
  const script = `
    const fs = require('node:fs');
    const { loadAddon, memoryMiB } = require(${JSON.stringify(require.resolve('./common.js'))});
    const vault = loadAddon();
    const doc = process.argv[1];
    globalThis.gc && gc();
    try { fs.writeFileSync('/proc/self/clear_refs', '5'); } catch {}
    const before = memoryMiB();
    vault.decryptWallet(doc, ${JSON.stringify(PASSWORD)});
    const after = memoryMiB();
    console.log(JSON.stringify({ peak: after.peak - before.rss, left: after.rss - before.rss }));`;
  const out = execFileSync(process.execPath, ['--expose-gc', '-e', script, sealedDocument(2 ** 18)]);
  return JSON.parse(out.toString());
}

async function main() {
  const vault = loadAddon();
  const { scrypt: nobleScrypt } = await import('@noble/hashes/scrypt.js');
  const standard = sealedDocument(2 ** 18);
  const small = sealedDocument(2 ** 10);
  const salt = crypto.randomBytes(32);
  const options = { N: 2 ** 18, r: 8, p: 1, maxmem: 512 * 1024 * 1024 };

  const [ours, node, noble, floor] = alternateRotating([
    () => vault.decryptWallet(standard, PASSWORD),
    () => crypto.scryptSync(PASSWORD, salt, 32, options),
    () => nobleScrypt(PASSWORD, salt, { N: 2 ** 18, r: 8, p: 1, dkLen: 32 }),
    () => { for (let k = 0; k < FLOOR_REPEAT; k++) vault.decryptWallet(small, PASSWORD); },
  ], ROUNDS);

  const ms = (t) => `${t.toFixed(1)} ms`;
  printTable(`scrypt N = 2^18, r = 8, p = 1, dklen 32 (medians of ${ROUNDS}, alternating, rotated)`,
    ['candidate', 'time', 'tolvane-vault / candidate'],
    [['tolvane-vault decryptWallet', ms(ours), '1.000'],
      ['Node crypto.scryptSync', ms(node), (ours / node).toFixed(3)],
      ['@noble/hashes scrypt', ms(noble), (ours / noble).toFixed(3)],
      [`tolvane-vault ${FLOOR_REPEAT} x N = 2^10`, ms(floor), (ours / floor).toFixed(3)]]);

  if (memoryMiB()) {
    const readings = [0, 1, 2].map(memoryOfOneCall);
    const peak = median(readings.map((m) => m.peak));
    const left = median(readings.map((m) => m.left));
    printTable('Memory of one decryptWallet above the process baseline (fresh process each, median of 3)',
      ['peak', 'after the call'], [[`${peak.toFixed(1)} MiB`, `${left.toFixed(1)} MiB`]]);
  }
}

module.exports = { main, sealedDocument };
if (require.main === module) main().catch((error) => { console.error(error); process.exit(1); });
