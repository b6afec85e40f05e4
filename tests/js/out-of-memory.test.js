'use strict';
// A document within the caps may still ask for more working memory than the
// process can map (n = 2^20, r = 8: 1 GiB). Under an address-space limit that
// call fails with its message, on the calling thread and on a pool thread
// alike, and the process lives on to open an ordinary document.
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const addonPath = require('./addon-path.js');
const { KEY, ADDRESS, sealDocument } = require('../../fixtures');

// r = 8 as in the standard cost, so that n = 2^20 asks for 1 GiB.
const ordinary = sealDocument({ plaintext: Buffer.from(KEY, 'hex'), address: ADDRESS });
// Only the cost changes: the call fails before the ciphertext matters.
const hostile = structuredClone(ordinary);
hostile.crypto.kdfparams.n = 2 ** 20;

// Runs in the child: each outcome on one line of JSON. The address-space
// limit is set from inside, once the pool's thread is running, at the
// child's own size plus 512 MiB: room for ordinary work, none for the 1 GiB
// array. A fixed limit set before the start would have to fit every Node.js
// line's own reservations (newer lines reserve more for a thread's isolate).
const CHILD = `
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const vault = require(${JSON.stringify(addonPath)});
const { promises } = require(${JSON.stringify(path.join(__dirname, '..', '..'))});
const [hostile, ordinary] = process.argv.slice(1);
const outcome = (run) => {
  try { return { value: run() }; } catch (error) { return { message: error.message, code: error.code }; }
};
(async () => {
  promises.configure({ threads: 1 });
  await promises.decryptWallet(ordinary, 'pw');
  const kib = Number(/VmSize:\\s+(\\d+)/.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1]);
  execFileSync('prlimit', ['--pid', String(process.pid), '--as=' + (kib + 512 * 1024) * 1024]);
  const results = [outcome(() => vault.decryptWallet(hostile, 'pw'))];
  results.push(await promises.decryptWallet(hostile, 'pw').then(
    (value) => ({ value }), (error) => ({ message: error.message, code: error.code })));
  results.push(outcome(() => vault.decryptWallet(ordinary, 'pw')));
  results.push({ value: await promises.decryptWallet(ordinary, 'pw') });
  console.log(JSON.stringify(results));
  process.exit(0);
})();
`;

// ASan reserves terabytes of shadow memory at start, which no address-space
// limit leaves room for.
const skip = /asan/.test(process.env.LD_PRELOAD || '') && 'ASan cannot start under an address-space limit';

test('a working array that cannot be mapped fails the call and the process lives on', { skip }, () => {
  const child = spawnSync(process.execPath, ['-e', CHILD, JSON.stringify(hostile), JSON.stringify(ordinary)], {
    encoding: 'utf8',
  });
  assert.strictEqual(child.status, 0, child.stderr);
  const refused = { message: 'scrypt failed: out of memory', code: 'GenericFailure' };
  assert.deepStrictEqual(JSON.parse(child.stdout), [refused, refused, { value: '0x' + KEY }, { value: '0x' + KEY }]);
});
