'use strict';
// Which binaries the package loads: the source build, else the prebuild for
// this platform, as TOLVANE_VAULT_ADDON narrows it, for the wallet module and
// the session module alike, and the errors when one is missing. Each case is
// a copy of the JavaScript side of the package holding copies of the built
// modules where the case puts them, loaded in a child process (the loader
// keeps what it loaded for the process's life).
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const builtAddon = require('./addon-path.js');
const { ADDRESS, DOCUMENT_TEXT, SESSION_EXPORT_NAMES } = require('../../fixtures');

const root = path.join(__dirname, '..', '..');
const platform = `${process.platform}-${process.arch}`;
const WALLET = 'tolvane_vault.node';
const SESSION = 'tolvane_vault_session.node';
const source = (file) => path.join('build', 'Release', file);
const prebuild = (file) => path.join('prebuilds', platform, file);
// Both modules in one place.
const both = (place) => ({ [place(WALLET)]: null, [place(SESSION)]: null });
// The session module is built next to the wallet module.
const builtFile = (file) => path.join(path.dirname(builtAddon), path.basename(file));

const advice =
  'Build it from source with `npm explore tolvane-vault -- npm run build` in the project ' +
  'that depends on it (`npm run build` in a clone); that needs CMake, make and a C++20 compiler.';
const notBuilt = (missing) => ({
  code: 'ERR_TOLVANE_ADDON_NOT_BUILT',
  message: `tolvane-vault: ${missing}. ${advice}`,
  cause: 'MODULE_NOT_FOUND',
});
const noPrebuild = notBuilt(`no prebuilt binary for ${platform}`);

// The file a loaded native module came from, found by its exports object.
function loadedFile(exports) {
  return Object.values(require.cache).find((entry) => entry.exports === exports).filename;
}

// Lays out a package copy with `files` (relative path -> contents, or null
// for a copy of the built module of that name) and loads it with
// TOLVANE_VAULT_ADDON set to `choice`: the package entry, then the session
// module. Gives what each load gave: the loaded file relative to the copy and
// proof that it works, or the error's code, message and its cause's code.
function loadCopy(files, choice) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-loader-'));
  try {
    fs.cpSync(path.join(root, 'lib'), path.join(copy, 'lib'), { recursive: true });
    fs.copyFileSync(path.join(root, 'index.js'), path.join(copy, 'index.js'));
    for (const [file, contents] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(copy, file)), { recursive: true });
      if (contents === null) fs.copyFileSync(builtFile(file), path.join(copy, file));
      else fs.writeFileSync(path.join(copy, file), contents);
    }
    const probe = `const path = require('path');
      const copy = ${JSON.stringify(copy)};
      const failure = (e) => ({ code: e.code, message: e.message, cause: e.cause && e.cause.code });
      const result = {};
      const loader = require(path.join(copy, 'lib', 'addon.js'));
      try {
        const vault = require(copy);
        result.wallet = {
          loaded: path.relative(copy, loader.loadedAddonPath()),
          works: vault.getWalletAddress(${JSON.stringify(DOCUMENT_TEXT)}),
        };
      } catch (e) {
        result.wallet = failure(e);
      }
      try {
        const session = loader.loadSession();
        result.session = {
          loaded: path.relative(copy, Object.values(require.cache).find((m) => m.exports === session).filename),
          exports: Object.keys(session),
        };
      } catch (e) {
        result.session = failure(e);
      }
      process.stdout.write(JSON.stringify(result));`;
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

const loaded = (place) => ({
  wallet: { loaded: place(WALLET), works: ADDRESS },
  session: { loaded: place(SESSION), exports: [...SESSION_EXPORT_NAMES] },
});

test('the source build wins, else the prebuild; TOLVANE_VAULT_ADDON picks one, for both modules', () => {
  const everywhere = { ...both(source), ...both(prebuild) };
  const cases = [
    { files: everywhere, choice: undefined, place: source },
    { files: everywhere, choice: '', place: source },
    { files: everywhere, choice: 'prebuild', place: prebuild },
    { files: everywhere, choice: 'source', place: source },
    { files: both(prebuild), choice: undefined, place: prebuild },
    { files: both(source), choice: undefined, place: source },
  ];
  for (const { files, choice, place } of cases) {
    const label = `${Object.keys(files).join(' + ')} with ${JSON.stringify(choice)}`;
    assert.deepStrictEqual(loadCopy(files, choice), loaded(place), label);
  }
});

test('with no binary to load, one short error names the platform and the build command', () => {
  const cases = [
    { files: {}, choice: undefined, wallet: noPrebuild, session: noPrebuild },
    { files: both(source), choice: 'prebuild', wallet: noPrebuild, session: noPrebuild },
    {
      files: both(prebuild),
      choice: 'source',
      wallet: notBuilt(`no source build (${source(WALLET)})`),
      session: notBuilt(`no source build (${source(SESSION)})`),
    },
    // A source build of the wallet module alone: the package entry loads,
    // and the session module is reported missing on first use.
    {
      files: { [source(WALLET)]: null },
      choice: 'source',
      wallet: loaded(source).wallet,
      session: notBuilt(`no source build (${source(SESSION)})`),
    },
    // Not even beside a prebuild that has it: the session module comes from
    // where the wallet module comes from.
    {
      files: { [source(WALLET)]: null, ...both(prebuild) },
      choice: undefined,
      wallet: loaded(source).wallet,
      session: notBuilt(`no source build (${source(SESSION)})`),
    },
  ];
  for (const { files, choice, wallet, session } of cases) {
    const label = `${Object.keys(files).join(' + ') || 'nothing'} with ${JSON.stringify(choice)}`;
    assert.deepStrictEqual(loadCopy(files, choice), { wallet, session }, label);
  }
});

test('TOLVANE_VAULT_ADDON takes no path and no other word', () => {
  for (const choice of [builtAddon, 'Prebuild', 'both']) {
    const refused = {
      code: 'ERR_TOLVANE_ADDON_CHOICE',
      message: `tolvane-vault: TOLVANE_VAULT_ADDON must be "source" or "prebuild", not ${JSON.stringify(choice)}; ` +
        'unset it to load the source build if there is one, else the prebuild.',
    };
    assert.deepStrictEqual(loadCopy(both(source), choice), { wallet: refused, session: refused }, choice);
  }
});

test('a binary that is there but does not load is reported as it is, not skipped', () => {
  // A source build that cannot load must not quietly give way to the prebuild.
  for (const broken of [WALLET, SESSION]) {
    const result = loadCopy({ ...both(source), ...both(prebuild), [source(broken)]: 'not a shared object' });
    const other = broken === WALLET ? 'session' : 'wallet';
    const failed = broken === WALLET ? 'wallet' : 'session';
    assert.strictEqual(result[failed].code, 'ERR_DLOPEN_FAILED', broken);
    assert.ok(result[failed].message.includes(source(broken)), result[failed].message);
    assert.deepStrictEqual(result[other], loaded(source)[other], broken);
  }
});

// TOLVANE_VAULT_ADDON=prebuild runs the suite against the prebuilds: both
// modules must then be the prebuilt ones. With no choice made, a checkout
// with neither build (the sanitizer stage runs this file with its own build
// alone) has nothing to load here.
const choice = process.env.TOLVANE_VAULT_ADDON;
const expected = choice === 'prebuild' ? prebuild
  : choice === 'source' || fs.existsSync(path.join(root, source(WALLET))) ? source
    : prebuild;
const nothingBuilt = !choice && !fs.existsSync(path.join(root, expected(WALLET))) && 'no build in this checkout';

test('in this package, the session module comes from where the wallet module does', { skip: nothingBuilt }, () => {
  const { loadAddon, loadSession, loadedAddonPath } = require(path.join(root, 'lib', 'addon.js'));
  loadAddon();
  const session = loadSession();
  assert.deepStrictEqual(
    { wallet: loadedAddonPath(), session: loadedFile(session), exports: Object.keys(session) },
    { wallet: path.join(root, expected(WALLET)), session: path.join(root, expected(SESSION)), exports: [...SESSION_EXPORT_NAMES] },
  );
});

// The test loader (fixtures/addon-path.js) and the package entry must load
// the very same two files: a run of the suite against a sanitized or
// prebuilt build that tested the package's functions against another build
// would pass for the wrong reason.
test('the package entry loads the two modules of the test loader\'s folder', { skip: nothingBuilt }, () => {
  const { loadAddon, loadSession, loadedAddonPath } = require(path.join(root, 'lib', 'addon.js'));
  loadAddon();
  const real = (file) => fs.realpathSync(file);
  assert.deepStrictEqual(
    { wallet: real(loadedAddonPath()), session: real(loadedFile(loadSession())) },
    { wallet: real(builtAddon), session: real(builtFile(SESSION)) },
  );
});
