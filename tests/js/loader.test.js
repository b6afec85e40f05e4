'use strict';
// Which binaries the package loads: the source build, else the prebuild for
// this platform (and C library, on Linux), as TOLVANE_VAULT_ADDON narrows it,
// for the wallet module and the session module alike, and the errors when one
// is missing or does not load. Each case is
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
const muslPrebuild = (file) => path.join('prebuilds', `${platform}-musl`, file);
// Both modules in one place.
const both = (place) => ({ [place(WALLET)]: null, [place(SESSION)]: null });
// The session module is built next to the wallet module.
const builtFile = (file) => path.join(path.dirname(builtAddon), path.basename(file));

const advice =
  'Build it from source with `npm explore tolvane-vault -- npm run build` in the project ' +
  'that depends on it (`npm run build` in a clone); that needs CMake, make and a C++20 compiler.';
const notBuilt = (what) => ({
  code: 'ERR_TOLVANE_ADDON_NOT_BUILT',
  message: `tolvane-vault: ${what} is missing. ${advice}`,
  cause: 'MODULE_NOT_FOUND',
});
const noPrebuild = (file, folder = platform) =>
  notBuilt(`the prebuilt binary for ${folder} (prebuilds/${folder}/${file})`);
const noSource = (file) => notBuilt(`the source build (build/Release/${file})`);

// The file a loaded native module came from, found by its exports object.
function loadedFile(exports) {
  return Object.values(require.cache).find((entry) => entry.exports === exports).filename;
}

// Lays out a package copy with `files` (relative path -> contents, or null
// for a copy of the built module of that name) and loads it with
// TOLVANE_VAULT_ADDON set to `choice`: the package entry, then the session
// module. Gives what each load gave: the loaded file relative to the copy and
// proof that it works, or the error's code, message and its cause's code.
// With `musl`, the child sees a musl system: Node.js reports no glibc
// runtime, and musl's loader is there.
function loadCopy(files, choice, { musl = false } = {}) {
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
    const preload = [];
    if (musl) {
      const simulation = path.join(copy, 'simulate-musl.js');
      fs.writeFileSync(simulation, `const fs = require('fs');
        const getReport = process.report.getReport.bind(process.report);
        process.report.getReport = () => {
          const report = getReport();
          delete report.header.glibcVersionRuntime;
          return report;
        };
        const existsSync = fs.existsSync;
        fs.existsSync = (file) => /^\\/lib\\/ld-musl-[a-z0-9_]+\\.so\\.1$/.test(String(file)) || existsSync(file);`);
      preload.push('--require', simulation);
    }
    const child = spawnSync(process.execPath, [...preload, '-e', probe], { env, encoding: 'utf8' });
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

test('with no binary to load, one short error names the folder and the build command', () => {
  const cases = [
    { files: {}, choice: undefined, wallet: noPrebuild(WALLET), session: noPrebuild(SESSION) },
    { files: both(source), choice: 'prebuild', wallet: noPrebuild(WALLET), session: noPrebuild(SESSION) },
    {
      files: both(prebuild),
      choice: 'source',
      wallet: noSource(WALLET),
      session: noSource(SESSION),
    },
    // A source build of the wallet module alone: the package entry loads,
    // and the session module is reported missing on first use.
    {
      files: { [source(WALLET)]: null },
      choice: 'source',
      wallet: loaded(source).wallet,
      session: noSource(SESSION),
    },
    // Not even beside a prebuild that has it: the session module comes from
    // where the wallet module comes from.
    {
      files: { [source(WALLET)]: null, ...both(prebuild) },
      choice: undefined,
      wallet: loaded(source).wallet,
      session: noSource(SESSION),
    },
  ];
  for (const { files, choice, wallet, session } of cases) {
    const label = `${Object.keys(files).join(' + ') || 'nothing'} with ${JSON.stringify(choice)}`;
    assert.deepStrictEqual(loadCopy(files, choice), { wallet, session }, label);
  }
});

const linuxOnly = process.platform !== 'linux' && 'the C library is chosen on Linux only';

test('on musl the prebuild comes from linux-<arch>-musl, and glibc never takes it', { skip: linuxOnly }, () => {
  const muslFolder = `${platform}-musl`;
  const cases = [
    { musl: true, files: { ...both(prebuild), ...both(muslPrebuild) }, expected: loaded(muslPrebuild) },
    // Only the glibc binaries: they are not tried on musl, and the error
    // names the folder that was looked for.
    {
      musl: true,
      files: both(prebuild),
      expected: { wallet: noPrebuild(WALLET, muslFolder), session: noPrebuild(SESSION, muslFolder) },
    },
    // The source build still wins on musl.
    { musl: true, files: { ...both(source), ...both(muslPrebuild) }, expected: loaded(source) },
    { musl: false, files: both(muslPrebuild), expected: { wallet: noPrebuild(WALLET), session: noPrebuild(SESSION) } },
  ];
  for (const { musl, files, expected } of cases) {
    const label = `${musl ? 'musl' : 'glibc'}: ${Object.keys(files).join(' + ')}`;
    assert.deepStrictEqual(loadCopy(files, undefined, { musl }), expected, label);
  }
  // TOLVANE_VAULT_ADDON=prebuild still picks the prebuild over a source build.
  assert.deepStrictEqual(loadCopy({ ...both(source), ...both(muslPrebuild) }, 'prebuild', { musl: true }),
    loaded(muslPrebuild));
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

test('a binary that is there but does not load is named with the reason, not skipped', () => {
  // A source build that cannot load must not quietly give way to the
  // prebuild, nor a prebuild to nothing: the error names the file and gives
  // dlopen's reason in its one line, with Node's own error as its cause.
  const everywhere = { ...both(source), ...both(prebuild) };
  const cases = [
    { broken: source(WALLET), files: everywhere, place: source, what: `the source build (build/Release/${WALLET})` },
    { broken: source(SESSION), files: everywhere, place: source, what: `the source build (build/Release/${SESSION})` },
    {
      broken: prebuild(WALLET),
      files: both(prebuild),
      place: prebuild,
      what: `the prebuilt binary for ${platform} (prebuilds/${platform}/${WALLET})`,
    },
  ];
  for (const { broken, files, place, what } of cases) {
    const result = loadCopy({ ...files, [broken]: 'not a shared object' });
    const failed = path.basename(broken) === WALLET ? 'wallet' : 'session';
    const other = failed === 'wallet' ? 'session' : 'wallet';
    const { code, message, cause } = result[failed];
    assert.deepStrictEqual({ code, cause }, { code: 'ERR_TOLVANE_ADDON_NOT_BUILT', cause: 'ERR_DLOPEN_FAILED' }, broken);
    const start = `tolvane-vault: ${what} failed to load: `;
    assert.ok(message.startsWith(start) && message.endsWith(`. ${advice}`) && !message.includes('\n'), message);
    assert.ok(message.slice(start.length).includes(broken), message);
    // The other module still loads from the same place.
    assert.deepStrictEqual(result[other], loaded(place)[other], broken);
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
