'use strict';
// The hand-written types of the adapter subpaths under tsc --strict, against
// the real ethers and viem types, from an ES module and from CommonJS
// (tests/types/): a VaultSigner is an ethers Signer and a ContractRunner, and
// the account is a LocalAccount that createWalletClient accepts.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');

test('the adapters\' types check under tsc --strict from ES modules and CommonJS', () => {
  const tsc = require.resolve('typescript/bin/tsc');
  const result = spawnSync(process.execPath, [tsc, '-p', path.join(root, 'tests', 'types', 'tsconfig.json')], {
    encoding: 'utf8',
    timeout: 120000,
  });
  assert.strictEqual(result.status, 0, result.stdout + result.stderr);
});

test('the ethers adapter declares the same for both of ethers\' builds', () => {
  // Everything after each file's opening comment.
  const body = (file) => fs.readFileSync(path.join(root, 'ethers', file), 'utf8').replace(/^(\/\/.*\n|\n)*/, '');
  assert.strictEqual(body('index.d.mts'), body('index.d.ts'));
});
