'use strict';
// Concurrency: eight worker threads, each with its own registration of the
// addon, run a mix of every operation with checks of every result (a short
// run of scripts/soak.js); and fifty environments registered and torn down
// one after another keep the exports right and leak nothing measurable.
const { test } = require('node:test');
const assert = require('node:assert');
const { Worker } = require('node:worker_threads');
const vault = require('./addon.js');
const addonPath = require('./addon-path.js');
const { EXPORT_NAMES } = require('../../fixtures');
const { runLoad } = require('../../fixtures/concurrent-load.js');

// One scrypt working array is 256 MiB; eight threads may hold one each.
const WORKING_ARRAYS_MIB = 8 * 256;

test('eight worker threads calling every operation get every result right', async (t) => {
  const result = await runLoad({ addonPath: addonPath, workers: 8, seconds: 3, createEvery: 2 });
  t.diagnostic(`${result.total} calls in ${result.elapsedSeconds.toFixed(1)} s: ${JSON.stringify(result.calls)}; ` +
    `peak resident memory ${result.peakRssMiB.toFixed(0)} MiB`);
  assert.deepStrictEqual(result.failures, []);
  assert.ok(result.calls.createWallet >= 8 && result.calls.importWallet >= 8);
  assert.ok(result.peakRssMiB < WORKING_ARRAYS_MIB + 1024, `peak ${result.peakRssMiB} MiB`);
});

// Starts one worker that loads the addon, checks its exports and calls it
// once; resolves to what it reports.
function registerOnce(addonPath) {
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const vault = require(workerData);
    const names = Object.keys(vault).filter((k) => typeof vault[k] === 'function');
    let address;
    try { vault.getWalletAddress('[]'); } catch (error) { address = error.message; }
    parentPort.postMessage({ names: names.map((k) => [k, vault[k].name]), address });
  `;
  return new Promise((resolve, reject) => {
    const worker = new Worker(source, { eval: true, workerData: addonPath });
    let report;
    worker.on('message', (m) => { report = m; });
    worker.on('error', reject);
    worker.on('exit', (code) => (code === 0 ? resolve(report) : reject(new Error(`exit ${code}`))));
  });
}

test('fifty environments registered one after another: exports right, no measurable leak', async (t) => {
  const rss = [];
  for (let i = 0; i < 50; i++) {
    const report = await registerOnce(addonPath);
    assert.deepStrictEqual(report.names, EXPORT_NAMES.map((name) => [name, name]));
    assert.strictEqual(report.address,
      'invalid keystore json: invalid length 0, expected struct Keystore with 4 elements at line 1 column 2');
    rss.push(process.memoryUsage.rss() / 2 ** 20);
  }
  // Memory after the first ten (warm-up) against after the last ten.
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  const early = median(rss.slice(10, 20));
  const late = median(rss.slice(40, 50));
  t.diagnostic(`resident memory: ${early.toFixed(1)} MiB after 10-20 environments, ${late.toFixed(1)} MiB after 40-50`);
  // Under AddressSanitizer (preloaded for the sanitizer run) freed memory sits
  // in its quarantine, so resident memory says nothing about leaks there.
  const sanitized = (process.env.LD_PRELOAD || '').includes('asan');
  if (!sanitized) assert.ok(late - early < 16, `grew ${(late - early).toFixed(1)} MiB over 30 environments`);
  // The main thread's own registration is unaffected.
  assert.deepStrictEqual(Object.keys(vault).filter((k) => typeof vault[k] === 'function'), EXPORT_NAMES);
});
