'use strict';
// TOLVANE_SCRYPT_CORE forces the scrypt core of a process: every core this
// CPU runs opens the same document to the same key, and a name that is no
// core, or a core this CPU cannot run, fails the call with its message,
// synchronously and through the promises alike, instead of falling back.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const addonPath = require('./addon-path.js');
const { KEY, ADDRESS, sealDocument } = require('../../fixtures');

// r = 8 and p = 2 as in many files: both lanes, a whole block of 1 KiB.
const document = JSON.stringify(sealDocument({
  plaintext: Buffer.from(KEY, 'hex'), password: 'pw', n: 2 ** 10, r: 8, p: 2, address: ADDRESS,
}));

const CHILD = `
const vault = require(${JSON.stringify(addonPath)});
const { promises } = require(${JSON.stringify(path.join(__dirname, '..', '..'))});
const outcome = (run) => {
  try { return { value: run() }; } catch (error) { return { message: error.message, code: error.code }; }
};
(async () => {
  const results = [outcome(() => vault.decryptWallet(process.argv[1], 'pw'))];
  results.push(await promises.decryptWallet(process.argv[1], 'pw').then(
    (value) => ({ value }), (error) => ({ message: error.message, code: error.code })));
  console.log(JSON.stringify(results));
})();
`;

// The outcomes of a decrypt in a process started with TOLVANE_SCRYPT_CORE =
// `core` (undefined: not set).
function decryptWith(core) {
  const env = { ...process.env };
  delete env.TOLVANE_SCRYPT_CORE;
  if (core !== undefined) env.TOLVANE_SCRYPT_CORE = core;
  const child = spawnSync(process.execPath, ['-e', CHILD, document], { encoding: 'utf8', env });
  assert.strictEqual(child.status, 0, child.stderr);
  return JSON.parse(child.stdout);
}

// The cores this CPU runs, by the kernel's account of its features.
function runnable() {
  if (process.arch !== 'x64') return new Set(['portable']);
  const flags = (/^flags\s*:(.*)$/m.exec(fs.readFileSync('/proc/cpuinfo', 'utf8')) || ['', ''])[1].split(/\s+/);
  const cores = new Set(['portable', 'sse2', 'scalar']);
  if (flags.includes('avx512f') && flags.includes('avx512vl')) cores.add('avx512');
  return cores;
}

const linux = process.platform === 'linux';

test('every core this CPU runs opens a document to the same key; the others are refused', { skip: !linux && 'reads /proc/cpuinfo' }, () => {
  const opened = [{ value: `0x${KEY}` }, { value: `0x${KEY}` }];
  const cores = runnable();
  for (const core of [undefined, '', 'auto', 'portable', 'sse2', 'avx512', 'scalar']) {
    const expected = core === undefined || core === '' || core === 'auto' || cores.has(core)
      ? opened
      : Array(2).fill({ message: `scrypt failed: TOLVANE_SCRYPT_CORE is "${core}", a core that this CPU cannot run`, code: 'GenericFailure' });
    assert.deepStrictEqual(decryptWith(core), expected, String(core));
  }
});

test('a name that is no core fails every call with a message that lists the names', () => {
  for (const core of ['fastest', 'AVX512', 'sse2 ']) {
    const refused = {
      message: `scrypt failed: TOLVANE_SCRYPT_CORE is "${core}", which names no core (auto, avx512, scalar, sse2 or portable)`,
      code: 'GenericFailure',
    };
    assert.deepStrictEqual(decryptWith(core), [refused, refused], core);
  }
});

test('the generated BlockMix assembly is what its script writes', () => {
  const script = path.join(__dirname, '..', '..', 'scripts', 'generate-block-mix.js');
  execFileSync(process.execPath, [script, '--check'], { stdio: 'pipe' });
});
