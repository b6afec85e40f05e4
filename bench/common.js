// Shared pieces of the benchmarks: loading the addon, alternating timed runs,
// medians, memory readings and table printing.
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const addonPath = require('../fixtures/addon-path.js');

// The prebuilt binary that the package would load on this platform.
const prebuildPath = path.join(__dirname, '..', 'prebuilds', `${process.platform}-${process.arch}`,
  'tolvane_vault.node');

function loadAddon() {
  return require(addonPath);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Milliseconds taken by one call of fn().
function timeOnce(fn) {
  const start = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// Runs the candidates in turn, `rounds` times, so that the machine's noise
// falls on all of them alike; returns the median milliseconds of one call of
// each (a timing covers `repeat` calls). Round k starts with candidate
// k mod n, so every candidate follows every other equally often: under a
// hypervisor that reclaims freed memory a call costs more after some kinds of
// work than after others, and a fixed order would always bill the same one.
function alternate(fns, rounds, repeat = 1) {
  const times = fns.map(() => []);
  for (let round = 0; round < rounds; round++) {
    for (let k = 0; k < fns.length; k++) {
      const i = (round + k) % fns.length;
      times[i].push(timeOnce(() => { for (let j = 0; j < repeat; j++) fns[i](); }) / repeat);
    }
  }
  return times.map(median);
}

// Peak and remaining resident memory (MiB) of one `call` above the baseline
// of a fresh process that first ran `setup` (both JavaScript source, with
// `vault` bound to the addon). The peak is reset through
// /proc/self/clear_refs (Linux) just before the call.
function memoryOfOneCall(setup, call) {
  const script = `
    const fs = require('node:fs');
    const { loadAddon, memoryMiB } = require(${JSON.stringify(__filename)});
    const vault = loadAddon();
    ${setup}
    globalThis.gc && gc();
    try { fs.writeFileSync('/proc/self/clear_refs', '5'); } catch {}
    const before = memoryMiB();
    ${call}
    const after = memoryMiB();
    console.log(JSON.stringify({ peak: after.peak - before.rss, left: after.rss - before.rss }));`;
  return JSON.parse(execFileSync(process.execPath, ['--expose-gc', '-e', script]).toString());
}

// Resident and peak resident memory of this process in MiB (Linux).
function memoryMiB() {
  try {
    const status = fs.readFileSync('/proc/self/status', 'utf8');
    const read = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))[1]) / 1024;
    return { rss: read('VmRSS'), peak: read('VmHWM') };
  } catch {
    return null;
  }
}

// The CPU that every figure of a run was measured on: vendor, family, model,
// name, and the flags that decide which scrypt cores it can run (Linux's
// /proc/cpuinfo; elsewhere what os.cpus() says).
function cpuDescription() {
  try {
    const info = fs.readFileSync('/proc/cpuinfo', 'utf8');
    const field = (name) => (new RegExp(`^${name}\\s*:\\s*(.*)$`, 'm').exec(info) || [])[1] || '?';
    const wanted = ['sse2', 'avx2', 'bmi2', 'avx512f', 'avx512vl', 'avx512bw', 'aes', 'pclmulqdq', 'sha_ni'];
    const flags = field('flags').split(/\s+/).filter((flag) => wanted.includes(flag));
    return `CPU: ${field('vendor_id')} family ${field('cpu family')} model ${field('model')} ` +
      `(${field('model name')}), ${require('node:os').cpus().length} threads; flags: ${flags.join(' ')}`;
  } catch {
    const cpu = require('node:os').cpus()[0];
    return `CPU: ${cpu ? cpu.model : 'unknown'} (${process.arch})`;
  }
}

function printTable(title, header, rows) {
  const cells = [header, ...rows].map((row) => row.map(String));
  const widths = header.map((_, i) => Math.max(...cells.map((row) => row[i].length)));
  console.log(`\n${title}`);
  const line = (row) => '| ' + row.map((cell, i) => cell.padEnd(widths[i])).join(' | ') + ' |';
  console.log(line(cells[0]));
  console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
  for (const row of cells.slice(1)) console.log(line(row));
}

module.exports = {
  addonPath, prebuildPath, loadAddon, median, timeOnce, alternate, memoryMiB, memoryOfOneCall, printTable, cpuDescription,
};
