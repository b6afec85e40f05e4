// npm run bench: every benchmark, each in its own process so that memory
// readings of one do not carry into the next.
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const { spawnSync } = require('node:child_process');

const benchmarks = ['address.js', 'wallet.js', 'scrypt.js', 'prebuild.js', 'fresh.js', 'promises.js', 'keystore-v3.js'];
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
