// The scrypt cores side by side: the native bench (bench/native/scrypt_bench,
// built here into build-bench when missing or older than the sources) prints
// the core that calibration chose in its process and what each core took on
// the calibration's small ROMix, then times N = 2^18 (r = 8, p = 1) on every
// core the CPU runs and on the chosen one ("auto"), alternating round by
// round. The chosen core must be within 3 % of the fastest forced core.
//
//   node bench/cores.js          (BENCH_CORE_ROUNDS=9; BENCH_CPU=n pins to CPU n)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');

const ROUNDS = Math.max(5, Number(process.env.BENCH_CORE_ROUNDS || 9));
const root = path.join(__dirname, '..');
const buildDir = path.join(root, 'build-bench');
const program = path.join(buildDir, 'scrypt_bench');

function newestSource() {
  let newest = 0;
  for (const dir of ['native/crypto', 'bench/native']) {
    for (const name of fs.readdirSync(path.join(root, dir))) {
      newest = Math.max(newest, fs.statSync(path.join(root, dir, name)).mtimeMs);
    }
  }
  return newest;
}

function build() {
  if (fs.existsSync(program) && fs.statSync(program).mtimeMs >= newestSource()) return;
  const napi = path.join(path.dirname(require.resolve('node-api-headers/package.json')), 'include');
  const quiet = { stdio: ['ignore', 'ignore', 'inherit'] };
  execFileSync('cmake', ['-S', path.join(root, 'bench', 'native'), '-B', buildDir,
    `-DTOLVANE_NAPI_INCLUDE_DIR=${napi}`], quiet);
  const jobs = process.env.CMAKE_BUILD_PARALLEL_LEVEL || '6';
  execFileSync('cmake', ['--build', buildDir, '--target', 'scrypt_bench', '-j', jobs], quiet);
}

// Runs the native bench with `args`, pinned when BENCH_CPU is set.
function run(args) {
  const pin = process.env.BENCH_CPU;
  const [command, argv] = pin ? ['taskset', ['-c', pin, program, ...args]] : [program, args];
  const child = spawnSync(command, argv, { encoding: 'utf8' });
  if (child.status !== 0) throw new Error(`scrypt_bench ${args.join(' ')}: ${child.stderr || child.stdout}`);
  return child.stdout;
}

function main() {
  if (process.platform === 'win32') {
    console.log('\n(cores: the native bench is not built on Windows)');
    return;
  }
  build();
  const table = run([String(ROUNDS)]);
  console.log(`\nscrypt cores${process.env.BENCH_CPU ? `, pinned to CPU ${process.env.BENCH_CPU}` : ''}`);
  process.stdout.write(table);
  const times = {};
  for (const [, name, ms] of table.matchAll(/^\| (\S+)\s+\|\s+([\d.]+) ms/gm)) times[name] = Number(ms);
  const forced = Object.entries(times).filter(([name]) => name !== 'auto');
  const [fastestName, fastest] = forced.reduce((a, b) => (b[1] < a[1] ? b : a));
  const ratio = times.auto / fastest;
  console.log(`chosen core (auto) ${times.auto.toFixed(1)} ms against the fastest forced core, ` +
    `${fastestName}, ${fastest.toFixed(1)} ms: ${ratio.toFixed(3)} (target <= 1.03: ${ratio <= 1.03 ? 'met' : 'NOT met'})`);
  // The choice of a few fresh processes: it should not change from run to run.
  const choices = Array.from({ length: 5 }, () => run(['choice']).trim());
  for (const line of choices) console.log(line);
}

main();
