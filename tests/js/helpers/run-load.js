'use strict';
// Runs the concurrency load: `workers` worker threads, each loading the addon
// and running tests/js/helpers/load-worker.js for `seconds`, while the main
// thread samples the process's resident memory. Resolves to the summed call
// counts, every failure reported (including a worker that died), the peak
// and final resident memory in MiB, and the elapsed seconds.
const path = require('node:path');
const { Worker } = require('node:worker_threads');

async function runLoad({ addonPath, workers = 8, seconds = 5, createEvery = 4, sampleMs = 100 }) {
  const started = process.hrtime.bigint();
  let peakRss = process.memoryUsage.rss();
  const sampler = setInterval(() => {
    peakRss = Math.max(peakRss, process.memoryUsage.rss());
  }, sampleMs);
  const outcomes = await Promise.all(
    Array.from({ length: workers }, (_, index) =>
      new Promise((resolve) => {
        const worker = new Worker(path.join(__dirname, 'load-worker.js'), {
          workerData: { addonPath, seconds, createEvery, index },
        });
        let report = null;
        worker.on('message', (message) => { report = message; });
        worker.on('error', (error) => resolve({ calls: {}, failures: [`worker ${index}: ${error.stack}`] }));
        worker.on('exit', (code) =>
          resolve(report && code === 0 ? report : { calls: {}, failures: [`worker ${index} exited with ${code}`] }));
      })),
  );
  clearInterval(sampler);
  peakRss = Math.max(peakRss, process.memoryUsage.rss());
  const calls = {};
  const failures = [];
  for (const outcome of outcomes) {
    for (const [name, count] of Object.entries(outcome.calls)) calls[name] = (calls[name] || 0) + count;
    failures.push(...outcome.failures);
  }
  return {
    calls,
    total: Object.values(calls).reduce((a, b) => a + b, 0),
    failures,
    peakRssMiB: peakRss / 2 ** 20,
    endRssMiB: process.memoryUsage.rss() / 2 ** 20,
    elapsedSeconds: Number(process.hrtime.bigint() - started) / 1e9,
  };
}

module.exports = { runLoad };
