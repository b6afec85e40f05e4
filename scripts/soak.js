#!/usr/bin/env node
'use strict';
// The concurrency soak: 8 worker threads, each loading the addon into its own
// environment, run a mix of createWallet, importWallet, decryptWallet and
// getWalletAddress calls with a check of every result, for 30 seconds (or
// --seconds N); the main thread samples resident memory. Exits non-zero on
// any wrong result, thrown surprise or dead worker.
//
//   node scripts/soak.js [--seconds N] [--workers N]
// TOLVANE_ADDON_DIR names the folder of the modules (default: build/Release).
const addonPath = require('../fixtures/addon-path.js');
const { runLoad } = require('../fixtures/concurrent-load.js');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}

const seconds = option('seconds', 30);
const workers = option('workers', 8);

runLoad({ addonPath, workers, seconds, createEvery: 4 }).then((result) => {
  for (const failure of result.failures) console.log(`soak: FAILED ${failure}`);
  const rate = (result.total / result.elapsedSeconds).toFixed(0);
  console.log(`soak: ${workers} workers, ${result.elapsedSeconds.toFixed(1)} s, ${result.total} calls ` +
    `(${rate}/s): ${Object.entries(result.calls).map(([k, v]) => `${k} ${v}`).join(', ')}`);
  console.log(`soak: ${result.failures.length === 0 ? 'every result right' : `${result.failures.length} failures`}; ` +
    `peak resident memory ${result.peakRssMiB.toFixed(0)} MiB, ${result.endRssMiB.toFixed(0)} MiB at the end`);
  process.exitCode = result.failures.length === 0 ? 0 : 1;
});
