// npm run bench: every benchmark, each in its own process so that memory
// readings of one do not carry into the next. The peers that only the
// benchmarks use (bench/package.json) are installed into bench/node_modules
// first, once.
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const { spawnSync } = require('node:child_process');

const { cpuDescription } = require('./common.js');

const benchmarks = ['address.js', 'wallet.js', 'cores.js', 'scrypt.js', 'prebuild.js', 'fresh.js', 'promises.js', 'keystore-v3.js', 'two-derivations.js'];
if (!fs.existsSync(path.join(__dirname, 'node_modules', 'libsodium-wrappers-sumo'))) {
  const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
  const installed = spawnSync(npm, ['ci', '--no-audit', '--no-fund'], {
    cwd: __dirname, stdio: 'inherit',
  });
  if (installed.status !== 0) console.error('bench peers could not be installed; libsodium is left out');
}
console.log(cpuDescription());
let failed = false;
for (const name of benchmarks) {
  const file = path.join(__dirname, name);
  if (!fs.existsSync(file)) continue;
  const { status } = spawnSync(process.execPath, ['--expose-gc', file], { stdio: 'inherit' });
  if (status !== 0) {
    console.error(`${name} failed with status ${status}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
