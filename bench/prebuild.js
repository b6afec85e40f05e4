// The prebuilt binary for this platform (prebuilds/<platform>-<arch>, built
// with Zig's clang) beside the source build (build/Release): decryptWallet of
// a standard document with each, and Node's crypto.scryptSync as the common
// reference, alternating in one process.
//
//   node bench/prebuild.js       (BENCH_ROUNDS=9)
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { addonPath, prebuildPath, alternate, printTable } = require('./common.js');
const { STANDARD_SCRYPT, STANDARD_PASSWORD: PASSWORD, standardDocument } = require('../fixtures');

const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 9));

function main() {
  if (!fs.existsSync(prebuildPath)) {
    console.log(`\n(no ${path.relative(process.cwd(), prebuildPath)}: prebuild benchmark skipped)`);
    return;
  }
  const source = require(addonPath);
  const prebuild = require(prebuildPath);
  const document = standardDocument();
  const salt = crypto.randomBytes(32);

  const [sourceMs, prebuildMs, nodeMs] = alternate([
    () => source.decryptWallet(document, PASSWORD),
    () => prebuild.decryptWallet(document, PASSWORD),
    () => crypto.scryptSync(PASSWORD, salt, 32, STANDARD_SCRYPT),
  ], ROUNDS);
  const ms = (t) => `${t.toFixed(1)} ms`;
  printTable(`decryptWallet, prebuild beside source build, N = 2^18 (medians of ${ROUNDS}, alternating, rotated)`,
    ['candidate', 'time', 'ratio to Node crypto.scryptSync'],
    [['source build', ms(sourceMs), (sourceMs / nodeMs).toFixed(3)],
      [`prebuild ${path.relative(process.cwd(), prebuildPath)}`, ms(prebuildMs), (prebuildMs / nodeMs).toFixed(3)],
      ['Node crypto.scryptSync', ms(nodeMs), '1']]);
  console.log(`prebuild / source build: ${(prebuildMs / sourceMs).toFixed(3)}`);
}

main();
