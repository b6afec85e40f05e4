'use strict';
// Which binary the package entry loads: the source build, else the prebuild
// for this platform, as TOLVANE_VAULT_ADDON narrows it, and the errors when
// there is none. Each case is a copy of the JavaScript side of the package
// holding copies of the built addon where the case puts them, loaded in a
// child process (the loader keeps what it loaded for the process's life).
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const builtAddon = require('./addon-path.js');
const { ADDRESS, DOCUMENT_TEXT } = require('../../fixtures');

const root = path.join(__dirname, '..', '..');
const platform = `${process.platform}-${process.arch}`;
const SOURCE = path.join('build', 'Release', 'tolvane_vault.node');
const PREBUILD = path.join('prebuilds', platform, 'tolvane_vault.node');

// Lays out a package copy with `files` (relative path -> contents, or null
// for a copy of the built addon) and loads it with TOLVANE_VAULT_ADDON set to
// `choice`. Gives what the load gave: the loaded file relative to the copy,
// or the error's code, message and its cause's code.
function loadCopy(files, choice) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-loader-'));
  try {
    fs.cpSync(path.join(root, 'lib'), path.join(copy, 'lib'), { recursive: true });
    fs.copyFileSync(path.join(root, 'index.js'), path.join(copy, 'index.js'));
    for (const [file, contents] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(copy, file)), { recursive: true });
      if (contents === null) fs.copyFileSync(builtAddon, path.join(copy, file));
      else fs.writeFileSync(path.join(copy, file), contents);
    }
    const probe = `try {
        const vault = require(${JSON.stringify(copy)});
        const loaded = require(${JSON.stringify(path.join(copy, 'lib', 'addon.js'))}).loadedAddonPath();
        process.stdout.write(JSON.stringify({
          loaded: require('path').relative(${JSON.stringify(copy)}, loaded),
          works: vault.getWalletAddress(${JSON.stringify(DOCUMENT_TEXT)}),
        }));
      } catch (e) {
        process.stdout.write(JSON.stringify({ code: e.code, message: e.message, cause: e.cause && e.cause.code }));
      }`;
    const env = { ...process.env };
    delete env.TOLVANE_VAULT_ADDON;
    if (choice !== undefined) env.TOLVANE_VAULT_ADDON = choice;
    const child = spawnSync(process.execPath, ['-e', probe], { env, encoding: 'utf8' });
    assert.strictEqual(child.status, 0, child.stderr);
    return JSON.parse(child.stdout);
  } finally {
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

test('the source build wins, else the prebuild; TOLVANE_VAULT_ADDON picks one of them', () => {
  const cases = [
    { files: { [SOURCE]: null, [PREBUILD]: null }, choice: undefined, loaded: SOURCE },
    { files: { [SOURCE]: null, [PREBUILD]: null }, choice: '', loaded: SOURCE },
    { files: { [SOURCE]: null, [PREBUILD]: null }, choice: 'prebuild', loaded: PREBUILD },
    { files: { [SOURCE]: null, [PREBUILD]: null }, choice: 'source', loaded: SOURCE },
    { files: { [PREBUILD]: null }, choice: undefined, loaded: PREBUILD },
    { files: { [SOURCE]: null }, choice: undefined, loaded: SOURCE },
  ];
  for (const { files, choice, loaded } of cases) {
    const label = `${Object.keys(files).join(' + ')} with ${JSON.stringify(choice)}`;
    assert.deepStrictEqual(loadCopy(files, choice), { loaded, works: ADDRESS }, label);
  }
});

test('with no binary to load, one short error names the platform and the build command', () => {
  const advice =
    'Build it from source with `npm explore tolvane-vault -- npm run build` in the project ' +
    'that depends on it (`npm run build` in a clone); that needs CMake, make and a C++20 compiler.';
  const cases = [
    { files: {}, choice: undefined, missing: `no prebuilt binary for ${platform}` },
    { files: { [SOURCE]: null }, choice: 'prebuild', missing: `no prebuilt binary for ${platform}` },
    {
      files: { [PREBUILD]: null },
      choice: 'source',
      missing: 'no source build (build/Release/tolvane_vault.node)',
    },
  ];
  for (const { files, choice, missing } of cases) {
    assert.deepStrictEqual(loadCopy(files, choice), {
      code: 'ERR_TOLVANE_ADDON_NOT_BUILT',
      message: `tolvane-vault: ${missing}. ${advice}`,
      cause: 'MODULE_NOT_FOUND',
    });
  }
});

test('TOLVANE_VAULT_ADDON takes no path and no other word', () => {
  for (const choice of [builtAddon, 'Prebuild', 'both']) {
    const result = loadCopy({ [SOURCE]: null }, choice);
    assert.strictEqual(result.code, 'ERR_TOLVANE_ADDON_CHOICE', choice);
    assert.strictEqual(
      result.message,
      `tolvane-vault: TOLVANE_VAULT_ADDON must be "source" or "prebuild", not ${JSON.stringify(choice)}; ` +
        'unset it to load the source build if there is one, else the prebuild.',
    );
  }
});

test('a binary that is there but does not load is reported as it is, not skipped', () => {
  // A source build that cannot load must not quietly give way to the prebuild.
  const result = loadCopy({ [SOURCE]: 'not a shared object', [PREBUILD]: null }, undefined);
  assert.strictEqual(result.code, 'ERR_DLOPEN_FAILED');
  assert.ok(result.message.includes(SOURCE), result.message);
});
