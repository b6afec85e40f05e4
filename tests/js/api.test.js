'use strict';
// The package as users load it: what require() and import give, and that
// `npm pack` ships every entry point. (tests/js/loader.test.js: which binary
// is loaded; scripts/test-package.sh: the packed package installed.)
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const vault = require(root);
const { loadedAddonPath } = require(path.join(root, 'lib', 'addon.js'));
const { OPERATIONS } = require(path.join(root, 'lib', 'operations.js'));
const { EXPORT_NAMES } = require('../../fixtures');

test('require gives the addon functions themselves, then changePassword, the v3 file functions, unlockWallet, promises and createPool; the pool has every operation but hardenProcess', () => {
  assert.deepStrictEqual(Object.keys(vault), [
    ...EXPORT_NAMES, 'changePassword', 'importKeystoreV3', 'exportKeystoreV3', 'unlockWallet', 'promises', 'createPool',
  ]);
  const addon = require(loadedAddonPath());
  for (const name of EXPORT_NAMES) assert.strictEqual(vault[name], addon[name], name);
  assert.deepStrictEqual(
    Object.keys(vault.promises).filter((key) => typeof vault.promises[key] === 'function'),
    [...OPERATIONS.filter((operation) => operation.pooled).map((operation) => operation.name), 'configure', 'close'],
  );
});

test('the ES-module entry shares the CommonJS exports', async () => {
  const esm = await import(path.join(root, 'index.mjs'));
  assert.strictEqual(esm.default, vault);
  for (const name of Object.keys(vault)) assert.strictEqual(esm[name], vault[name], name);
});

test('the type declarations name every runtime export', () => {
  const declared = [
    ...fs
      .readFileSync(path.join(root, 'index.d.ts'), 'utf8')
      .matchAll(/^export (?:function|const) (\w+)/gm),
  ].map((match) => match[1]);
  assert.deepStrictEqual(declared.sort(), Object.keys(vault).sort());
});

test('the packed files hold every entry point and what they load', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const npm = spawnSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'], {
    cwd: root,
    encoding: 'utf8',
  });
  assert.strictEqual(npm.status, 0, npm.stderr);
  const packed = new Set(JSON.parse(npm.stdout)[0].files.map((file) => file.path));

  const entries = [
    manifest.main,
    manifest.types,
    ...Object.values(manifest.bin),
    ...Object.values(manifest.exports['.']).flatMap((target) => Object.values(target)),
  ].map((file) => path.normalize(file));
  const sources = ['lib', 'bin']
    .flatMap((dir) =>
      fs.readdirSync(path.join(root, dir), { recursive: true }).map((f) => path.join(dir, f)),
    )
    .filter((file) => file.endsWith('.js'));
  // What `npm run build` needs where no prebuild fits ships too.
  const build = ['scripts/build.sh', 'CMakeLists.txt', 'native/boundary/module_entry.cc'];
  for (const file of [...entries, ...sources, ...build]) {
    assert.ok(packed.has(file), `${file} is not packed`);
  }
  // Nor do the tests and what they share with the benchmarks.
  assert.ok(![...packed].some((file) => /^(tests|fixtures|bench)\/|^build/.test(file)));
});
