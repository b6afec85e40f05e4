// promises.decryptWallet on standard documents (N = 2^18, r = 8, p = 1):
// the event loop's delay while 8 calls run on the worker pool, and the time of
// 8 concurrent calls against one call, alternating in one process. For
// contrast, the delay that one synchronous decryptWallet causes.
'use strict';
const os = require('node:os');
const { monitorEventLoopDelay } = require('node:perf_hooks');
const vault = require('..');
const { median, printTable } = require('./common.js');
const { STANDARD_PASSWORD: PASSWORD } = require('../fixtures/standard-cost.js');

const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
const CALLS = 8;

// Runs `work` (which returns a promise) with a fresh loop-delay histogram;
// resolves with its wall time and the histogram's p99 and maximum in ms.
async function measure(work) {
  const histogram = monitorEventLoopDelay({ resolution: 1 });
  histogram.enable();
  const start = process.hrtime.bigint();
  await work();
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  histogram.disable();
  return { ms, p99: histogram.percentile(99) / 1e6, max: histogram.max / 1e6 };
}

async function main() {
  const documents = await Promise.all(
    Array.from({ length: CALLS }, () => vault.promises.createWallet(PASSWORD)),
  );
  // Warm-up: every worker started, each has run one derivation.
  await Promise.all(documents.map((document) => vault.promises.decryptWallet(document, PASSWORD)));

  const one = [];
  const eight = [];
  for (let round = 0; round < ROUNDS; round++) {
    one.push(await measure(() => vault.promises.decryptWallet(documents[0], PASSWORD)));
    eight.push(
      await measure(() =>
        Promise.all(documents.map((document) => vault.promises.decryptWallet(document, PASSWORD))),
      ),
    );
  }
  // The synchronous call blocks the loop for its whole duration; the
  // histogram's timer can only fire after it, so its maximum shows the block.
  const blocking = await measure(async () => {
    await new Promise((resolve) => setTimeout(resolve, 20));
    vault.decryptWallet(documents[0], PASSWORD);
    await new Promise((resolve) => setTimeout(resolve, 20));
  });

  const oneMs = median(one.map((m) => m.ms));
  const eightMs = median(eight.map((m) => m.ms));
  const p99 = median(eight.map((m) => m.p99));
  const worstP99 = Math.max(...eight.map((m) => m.p99));
  console.log('\npromises.decryptWallet, standard documents (N = 2^18, r = 8, p = 1)');
  console.log(
    `machine: os.availableParallelism() = ${os.availableParallelism()}, ` +
      `free memory ${(os.freemem() / 2 ** 30).toFixed(1)} GiB, pool threads = ${vault.promises.threads}, ` +
      `${ROUNDS} alternating rounds, medians`,
  );
  console.log(`| measure | value |`);
  console.log(`|---|---|`);
  console.log(`| one call | ${oneMs.toFixed(0)} ms |`);
  console.log(`| ${CALLS} concurrent calls | ${eightMs.toFixed(0)} ms |`);
  console.log(
    `| ${CALLS} calls / one call | ${(eightMs / oneMs).toFixed(2)} (sequential would be ${CALLS}) |`,
  );
  console.log(
    `| event-loop delay p99 during ${CALLS} calls | ${p99.toFixed(1)} ms (worst round ${worstP99.toFixed(1)} ms; limit 20 ms) |`,
  );
  console.log(
    `| event-loop delay max, one synchronous decryptWallet | ${blocking.max.toFixed(0)} ms |`,
  );
  await throughput(documents[0]);
  if (worstP99 >= 20) {
    console.error(`event-loop delay p99 ${worstP99.toFixed(1)} ms is not under 20 ms`);
    process.exitCode = 1;
  }
}

// Operations per second with pools of 1, 2, 4 and 8 threads, each opening
// standard documents (twice as many calls as threads, after a warm-up).
async function throughput(document) {
  const rows = [];
  let single;
  for (const threads of [1, 2, 4, 8]) {
    const pool = vault.createPool({ threads });
    const batch = () => Promise.all(
      Array.from({ length: 2 * threads }, () => pool.decryptWallet(document, PASSWORD)));
    await batch();
    const times = [];
    for (let round = 0; round < 3; round++) times.push((await measure(batch)).ms);
    await pool.close();
    const perSecond = (2 * threads) / (median(times) / 1e3);
    single ??= perSecond;
    rows.push([threads, perSecond.toFixed(2), (perSecond / single).toFixed(2)]);
  }
  printTable('Throughput of decryptWallet on worker pools (median of 3 batches of 2 x threads calls)',
    ['threads', 'operations/s', 'scaling vs 1 thread'], rows);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
