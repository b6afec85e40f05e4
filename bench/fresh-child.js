// One call in a process of its own, for fresh.js: `node fresh-child.js addon
// PATH` opens the document in FRESH_DOCUMENT with decryptWallet of the addon
// at PATH; `node fresh-child.js node` runs one crypto.scryptSync with the
// same parameters. Prints what it measured of that one call as JSON.
'use strict';
const crypto = require('node:crypto');
const { STANDARD_SCRYPT, STANDARD_PASSWORD } = require('../fixtures/standard-cost.js');

const [kind, addonPath] = process.argv.slice(2);
const document = process.env.FRESH_DOCUMENT;
const salt = crypto.randomBytes(32);
const call = kind === 'addon'
  ? ((vault) => () => vault.decryptWallet(document, STANDARD_PASSWORD))(require(addonPath))
  : () => crypto.scryptSync(STANDARD_PASSWORD, salt, 32, STANDARD_SCRYPT);

const ready = performance.now();  // since the process began: Node's start and the require
const before = process.resourceUsage();
const start = process.hrtime.bigint();
call();
const ms = Number(process.hrtime.bigint() - start) / 1e6;
const after = process.resourceUsage();
console.log(JSON.stringify({
  ms,
  ready,
  kernelMs: (after.systemCPUTime - before.systemCPUTime) / 1000,
  faults: after.minorPageFault - before.minorPageFault,
}));
