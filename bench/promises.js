// promises.decryptWallet on standard documents (N = 2^18, r = 8, p = 1),
// alternating in one process: the time of 8 concurrent calls against one
// call; the event loop's delay and the latency of small file reads while the
// 8 run on the pool's threads; how soon an abort stops a derivation; and, in
// a fresh child process, the peak memory of 8 concurrent calls, and of 3
// calls on documents at n = 2^20 (1 GiB each) under a memory budget of
// 1.5 GiB. For contrast, the delay that one synchronous decryptWallet causes.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { monitorEventLoopDelay, performance } = require('node:perf_hooks');
const vault = require('..');
const { median, printTable } = require('./common.js');
const { STANDARD_PASSWORD: PASSWORD } = require('../fixtures/standard-cost.js');
const { sealDocument } = require('../fixtures/sealing.js');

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

// Reads a small file over and over until `done` settles; resolves with the
// latency of each read in ms.
async function readLatencies(done) {
  const file = path.join(__dirname, '..', 'package.json');
  let finished = false;
  done.then(() => (finished = true));
  const latencies = [];
  while (!finished) {
    const start = performance.now();
    await fs.promises.readFile(file);
    latencies.push(performance.now() - start);
  }
  return latencies;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// The time from abort() to the rejection, for a derivation stopped after
// about a third of its work.
async function abortLatency(document) {
  const controller = new AbortController();
  let aborted = 0;
  const work = vault.promises.decryptWallet(document, PASSWORD, {
    signal: controller.signal,
    onProgress: (fraction) => {
      if (aborted === 0 && fraction > 0.3) {
        aborted = performance.now();
        controller.abort();
      }
    },
  });
  await work.catch(() => {});
  return performance.now() - aborted;
}

// In a fresh process (--memory CALLS [THREADS]): the peak resident memory of
// `calls` concurrent opens on the default pool, resized to `threads` if
// given, printed as JSON.
async function memoryChild(calls, threads) {
  if (threads) vault.promises.configure({ threads });
  const document = vault.createWallet(PASSWORD);
  const before = process.memoryUsage().rss;
  await Promise.all(Array.from({ length: calls }, () => vault.promises.decryptWallet(document, PASSWORD)));
  const peak = process.resourceUsage().maxRSS * 1024;
  console.log(JSON.stringify({ before, peak, threads: vault.promises.threads }));
}

// In a fresh process (--budget BYTES DOCUMENT): the peak resident memory of
// 3 concurrent opens of DOCUMENT on a pool with a memory budget of BYTES,
// printed as JSON.
async function budgetChild(budget, document) {
  const pool = vault.createPool({ memory: budget });
  const before = process.memoryUsage().rss;
  await Promise.all(Array.from({ length: 3 }, () => pool.decryptWallet(document, PASSWORD)));
  const peak = process.resourceUsage().maxRSS * 1024;
  console.log(JSON.stringify({ before, peak }));
}

async function main() {
  const documents = await Promise.all(
    Array.from({ length: CALLS }, () => vault.promises.createWallet(PASSWORD)),
  );
  // Warm-up: every thread started, each has run one derivation.
  await Promise.all(documents.map((document) => vault.promises.decryptWallet(document, PASSWORD)));

  const one = [];
  const eight = [];
  const reads = [];
  const aborts = [];
  for (let round = 0; round < ROUNDS; round++) {
    one.push(await measure(() => vault.promises.decryptWallet(documents[0], PASSWORD)));
    eight.push(
      await measure(async () => {
        const opens = Promise.all(documents.map((document) => vault.promises.decryptWallet(document, PASSWORD)));
        reads.push(...(await readLatencies(opens)));
        await opens;
      }),
    );
    aborts.push(await abortLatency(documents[0]));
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
  const readP99 = percentile(reads, 99);
  console.log(
    `| fs.promises.readFile of a small file during ${CALLS} calls, p99 | ${readP99.toFixed(2)} ms (${reads.length} reads, median ${median(reads).toFixed(2)} ms; limit 50 ms) |`,
  );
  console.log(`| abort() to rejection, halfway through a derivation | ${median(aborts).toFixed(1)} ms (worst ${Math.max(...aborts).toFixed(1)} ms; limit 20 ms) |`);
  const mib = (bytes) => (bytes / 2 ** 20).toFixed(0);
  // The limit counts 256 MiB for each derivation that can run at once.
  const memoryRuns = [undefined, 2].map((threads) => {
    const args = [__filename, '--memory', String(CALLS), ...(threads ? [String(threads)] : [])];
    const run = JSON.parse(execFileSync(process.execPath, args, { encoding: 'utf8' }));
    const running = Math.min(run.threads, CALLS);
    run.limit = running * 256 * 2 ** 20 + 64 * 2 ** 20;
    console.log(
      `| peak memory of ${CALLS} concurrent calls, fresh process, ${run.threads} threads | ${mib(run.peak)} MiB (${mib(run.before)} MiB before; limit ${running} x 256 + 64 = ${mib(run.limit)} MiB) |`,
    );
    return run;
  });
  // The budget holds one 1 GiB array at a time: one derivation and the
  // process's own 64 MiB.
  // Sealed here, so that the child's peak is the pool's alone.
  const costly = JSON.stringify(sealDocument({ password: PASSWORD, n: 2 ** 20 }));
  const budgetArgs = [__filename, '--budget', String(1.5 * 2 ** 30), costly];
  const budgeted = JSON.parse(execFileSync(process.execPath, budgetArgs, { encoding: 'utf8' }));
  budgeted.limit = 2 ** 30 + 64 * 2 ** 20;
  console.log(
    `| peak memory of 3 concurrent calls at n = 2^20 (1 GiB each), fresh process, memory budget 1.5 GiB | ${mib(budgeted.peak)} MiB (${mib(budgeted.before)} MiB before; limit 1024 + 64 = ${mib(budgeted.limit)} MiB) |`,
  );
  memoryRuns.push({ ...budgeted, threads: 'default' });
  console.log(
    `| event-loop delay max, one synchronous decryptWallet | ${blocking.max.toFixed(0)} ms |`,
  );
  await throughput(documents[0]);
  const failures = [
    [worstP99 >= 20, `event-loop delay p99 ${worstP99.toFixed(1)} ms is not under 20 ms`],
    [readP99 >= 50, `readFile p99 ${readP99.toFixed(1)} ms is not under 50 ms`],
    ...memoryRuns.map((run) => [
      run.peak > run.limit,
      `peak memory ${mib(run.peak)} MiB with ${run.threads} threads is over ${mib(run.limit)} MiB`,
    ]),
  ];
  if (os.availableParallelism() >= CALLS) {
    failures.push([eightMs > 1.5 * oneMs, `${CALLS} calls took ${(eightMs / oneMs).toFixed(2)} x one call, over 1.5`]);
  }
  for (const [failed, message] of failures) {
    if (failed) {
      console.error(message);
      process.exitCode = 1;
    }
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
  printTable('Throughput of decryptWallet on pools (median of 3 batches of 2 x threads calls)',
    ['threads', 'operations/s', 'scaling vs 1 thread'], rows);
}

const child = {
  '--memory': () => memoryChild(Number(process.argv[3]), Number(process.argv[4])),
  '--budget': () => budgetChild(Number(process.argv[3]), process.argv[4]),
}[process.argv[2]];
(child ?? main)().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
