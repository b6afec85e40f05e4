'use strict';
// The package as users load it: what require() and import give, the loader's
// message when the addon is missing, and what `npm pack` would ship.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const vault = require(root);
const { addonPath } = require(path.join(root, 'lib', 'addon.js'));

const SYNC = ['createWallet', 'importWallet', 'decryptWallet', 'hardenProcess', 'getWalletAddress'];

test('require gives the addon functions themselves, then promises and createPool', () => {
  assert.deepStrictEqual(Object.keys(vault), [...SYNC, 'promises', 'createPool']);
  const addon = require(addonPath);
  for (const name of SYNC) assert.strictEqual(vault[name], addon[name], name);
  assert.deepStrictEqual(
    Object.keys(vault.promises).filter((key) => typeof vault.promises[key] === 'function'),
    ['createWallet', 'importWallet', 'decryptWallet', 'getWalletAddress', 'configure', 'close'],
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

test('without a built addon, loading says how to build it', () => {
  // A copy of the JavaScript side of the package, without build/.
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-unbuilt-'));
  try {
    fs.cpSync(path.join(root, 'lib'), path.join(copy, 'lib'), { recursive: true });
    fs.copyFileSync(path.join(root, 'index.js'), path.join(copy, 'index.js'));
    const probe = `try { require(${JSON.stringify(copy)}) } catch (e) {
      process.stdout.write(JSON.stringify({ code: e.code, message: e.message })) }`;
    const { code, message } = JSON.parse(execFileSync(process.execPath, ['-e', probe]));
    assert.strictEqual(code, 'ERR_TOLVANE_ADDON_NOT_BUILT');
    assert.ok(message.includes(path.join(copy, 'build', 'Release', 'tolvane_vault.node')), message);
    assert.match(message, /`npm run build`/);
    assert.match(message, /`npm rebuild tolvane-vault`/);
  } finally {
    fs.rmSync(copy, { recursive: true, force: true });
  }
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
  // The install script builds from source, so the build inputs ship too.
  const build = ['scripts/build.sh', 'CMakeLists.txt', 'native/boundary/module_entry.cc'];
  for (const file of [...entries, ...sources, ...build]) {
    assert.ok(packed.has(file), `${file} is not packed`);
  }
  assert.ok(![...packed].some((file) => file.startsWith('tests/') || file.startsWith('build')));
});
