// The case users meet most: one call in a fresh process (a command-line run,
// an application's first unlock). Each round starts one child per candidate,
// rotating which goes first: decryptWallet of the source build, of the
// prebuilt binary for this platform when there is one, and one
// crypto.scryptSync (N = 2^18, r = 8, p = 1, 32 bytes). A child times only
// its own call; the parent times the whole process, from spawn to exit.
// Medians, the ratio of the medians, and the median of each round's ratio.
// BENCH_FRESH_IDLE_MS waits that long before each child: a first unlock after
// the machine sat idle, when a hypervisor may have taken back the guest's
// free memory (about two seconds after it was freed, under virtio free-page
// reporting) and filling it again costs far more.
//
//   node bench/fresh.js          (BENCH_FRESH_ROUNDS=17, BENCH_FRESH_IDLE_MS=0)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { addonPath, prebuildPath, median, printTable } = require('./common.js');
const { standardDocument } = require('../fixtures');

const ROUNDS = Math.max(5, Number(process.env.BENCH_FRESH_ROUNDS || 17));
const IDLE_MS = Math.max(0, Number(process.env.BENCH_FRESH_IDLE_MS || 0));
const CHILD = path.join(__dirname, 'fresh-child.js');

// The kernel's transparent-huge-page settings, which decide how the
// working array is backed: "enabled [madvise], defrag [madvise]".
function hugePageSettings() {
  const read = (name) => {
    try {
      return fs.readFileSync(`/sys/kernel/mm/transparent_hugepage/${name}`, 'utf8').match(/\[(\w[\w+]*)\]/)[1];
    } catch {
      return null;
    }
  };
  const enabled = read('enabled');
  return enabled === null ? null : `transparent huge pages: enabled [${enabled}], defrag [${read('defrag')}]`;
}

function runChild(args, env) {
  if (IDLE_MS > 0) Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, IDLE_MS);
  const start = process.hrtime.bigint();
  const child = spawnSync(process.execPath, [CHILD, ...args], { env, encoding: 'utf8' });
  const wall = Number(process.hrtime.bigint() - start) / 1e6;
  if (child.status !== 0) throw new Error(`fresh-child.js ${args.join(' ')} failed: ${child.stderr}`);
  return { ...JSON.parse(child.stdout), wall };
}

function main() {
  const document = standardDocument();
  const env = { ...process.env, FRESH_DOCUMENT: document };
  const candidates = [{ name: 'decryptWallet, source build', args: ['addon', addonPath] }];
  if (fs.existsSync(prebuildPath)) {
    candidates.push({ name: 'decryptWallet, prebuild', args: ['addon', prebuildPath] });
  } else {
    console.log(`\n(no ${path.relative(process.cwd(), prebuildPath)}: fresh-process prebuild case skipped)`);
  }
  candidates.push({ name: 'Node crypto.scryptSync', args: ['node'] });
  const node = candidates.length - 1;

  const runs = candidates.map(() => []);
  for (let round = 0; round < ROUNDS; round++) {
    for (let k = 0; k < candidates.length; k++) {
      const i = (round + k) % candidates.length;
      runs[i].push(runChild(candidates[i].args, env));
    }
  }

  const med = (i, key) => median(runs[i].map((run) => run[key]));
  const roundRatio = (i, key) => median(runs[i].map((run, round) => run[key] / runs[node][round][key]));
  const rows = candidates.map((candidate, i) => [
    candidate.name,
    `${med(i, 'ms').toFixed(0)} ms`,
    i === node ? '1' : `${(med(i, 'ms') / med(node, 'ms')).toFixed(3)} (${roundRatio(i, 'ms').toFixed(3)})`,
    `${med(i, 'wall').toFixed(0)} ms`,
    i === node ? '1' : `${(med(i, 'wall') / med(node, 'wall')).toFixed(3)} (${roundRatio(i, 'wall').toFixed(3)})`,
    `${med(i, 'kernelMs').toFixed(0)} ms`,
    String(med(i, 'faults')),
  ]);
  const idle = IDLE_MS > 0 ? `, ${IDLE_MS} ms idle before each` : '';
  printTable(`One call in a fresh process${idle}, N = 2^18, r = 8, p = 1 (medians of ${ROUNDS} rounds, rotated; ` +
    'ratio to Node: of the medians, and in brackets the median of the rounds\' ratios)',
    ['candidate', 'the call', 'ratio', 'whole process', 'ratio', 'kernel CPU in the call', 'page faults in the call'],
    rows);
  if (candidates.length === 3) {
    console.log(`prebuild / source build: the call ${(med(1, 'ms') / med(0, 'ms')).toFixed(3)}, ` +
      `whole process ${(med(1, 'wall') / med(0, 'wall')).toFixed(3)}`);
  }
  const settings = hugePageSettings();
  if (settings) console.log(settings);
}

main();
