// scrypt with N = 2^18, r = 8, p = 1, 32-byte output, the cost of every
// standard document: the addon (decryptWallet end to end) against Node's own
// crypto.scryptSync followed by the AES-256-GCM opening that a document needs,
// and the peers: libsodium (its WebAssembly build, bench/package.json),
// the pure-JavaScript @noble/hashes scrypt and ethers' decryptKeystoreJson
// of a v3 file of the same cost, alternating in one process; the addon at
// N = 2^10 (256 calls) as the compute floor; the memory of one call is
// measured by wallet.js.
//
//   node bench/scrypt.js          (BENCH_ROUNDS=9, TOLVANE_ADDON_DIR=folder optional)
'use strict';
const crypto = require('node:crypto');
const { loadAddon, median, printTable, cpuDescription } = require('./common.js');
const { writeV3File } = require('../fixtures/v3-file.js');
const { STANDARD_SCRYPT, STANDARD_PASSWORD: PASSWORD, standardDocument } = require('../fixtures');

const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 9));
const FLOOR_REPEAT = 256;  // 256 x N = 2^10 is the work of one N = 2^18

async function main() {
  const vault = loadAddon();
  const { scrypt: nobleScrypt } = await import('@noble/hashes/scrypt.js');
  const standard = standardDocument();
  const small = standardDocument(2 ** 10);
  const salt = crypto.randomBytes(32);
  const { N, r, p } = STANDARD_SCRYPT;

  const sodium = await loadSodium();
  const { decryptKeystoreJson } = require('ethers');
  const key = crypto.randomBytes(32);
  const v3File = JSON.stringify(writeV3File({ key, password: PASSWORD, n: N, r, p }));
  // What decryptWallet does after its derivation: open 32 bytes of AES-256-GCM.
  const gcmKey = crypto.randomBytes(32);
  const nonce = crypto.randomBytes(12);
  const sealer = crypto.createCipheriv('aes-256-gcm', gcmKey, nonce);
  const sealed = Buffer.concat([sealer.update(key), sealer.final()]);
  const tag = sealer.getAuthTag();
  const nodeDecrypt = () => {
    crypto.scryptSync(PASSWORD, salt, 32, STANDARD_SCRYPT);
    const opener = crypto.createDecipheriv('aes-256-gcm', gcmKey, nonce);
    opener.setAuthTag(tag);
    return Buffer.concat([opener.update(sealed), opener.final()]);
  };

  const candidates = [
    ['tolvane-vault decryptWallet', () => vault.decryptWallet(standard, PASSWORD)],
    ['Node crypto.scryptSync + AES-256-GCM', nodeDecrypt],
    ['@noble/hashes scrypt', () => nobleScrypt(PASSWORD, salt, { N, r, p, dkLen: 32 })],
    [`tolvane-vault ${FLOOR_REPEAT} x N = 2^10`,
      () => { for (let k = 0; k < FLOOR_REPEAT; k++) vault.decryptWallet(small, PASSWORD); }],
  ];
  if (sodium) {
    candidates.push(['libsodium (WebAssembly) scrypt', () => sodium.crypto_pwhash_scryptsalsa208sha256_ll(
      Buffer.from(PASSWORD), salt, N, r, p, 32)]);
  }
  candidates.push(["ethers decryptKeystoreJson (v3 file)", () => decryptKeystoreJson(v3File, PASSWORD)]);
  const times = await alternateAsync(candidates.map(([, fn]) => fn), ROUNDS);
  const [ours, node] = times;

  const ms = (t) => `${t.toFixed(1)} ms`;
  console.log(`\n${cpuDescription()}`);
  printTable(`scrypt N = 2^18, r = 8, p = 1, dklen 32 (medians of ${ROUNDS}, alternating, rotated)`,
    ['candidate', 'time', 'tolvane-vault / candidate'],
    candidates.map(([name], i) => [name, ms(times[i]), (ours / times[i]).toFixed(3)]));
  const ratio = ours / node;
  console.log(`decryptWallet / Node's scryptSync + AES-GCM: ${ratio.toFixed(3)} ` +
    `(target <= 0.55: ${ratio <= 0.55 ? 'met' : 'NOT met'})`);
  if (!sodium) console.log('(libsodium: bench/node_modules missing; npm run bench installs it)');
}

// libsodium-wrappers-sumo from bench/node_modules, or null if not installed.
async function loadSodium() {
  try {
    const sodium = require('./node_modules/libsodium-wrappers-sumo');
    await sodium.ready;
    return sodium;
  } catch {
    return null;
  }
}

// alternate() for candidates that may return promises (ethers): awaited in
// turn, round k starting with candidate k mod n; medians in ms.
async function alternateAsync(fns, rounds) {
  const times = fns.map(() => []);
  for (let round = 0; round < rounds; round++) {
    for (let k = 0; k < fns.length; k++) {
      const i = (round + k) % fns.length;
      const start = process.hrtime.bigint();
      await fns[i]();
      times[i].push(Number(process.hrtime.bigint() - start) / 1e6);
    }
  }
  return times.map(median);
}

main().catch((error) => { console.error(error); process.exit(1); });
