'use strict';
// Finds and loads the native addons: tolvane_vault.node (the five wallet
// functions) and tolvane_vault_session.node (work on sealed keys that never
// become text). A source build (build/Release, made by `npm run build`) wins
// when there is one, so that a developer's own build is the one tested;
// otherwise the binary prebuilt for this platform, architecture and, on
// Linux, C library (prebuilds/<platform>-<arch>, or
// prebuilds/linux-<arch>-musl on musl). Both come from the same place. Every
// environment that requires this file (the main thread and each worker thread)
// gets its own registration of each module it loads.
const fs = require('node:fs');
const path = require('node:path');

const packageRoot = path.join(__dirname, '..');

// musl's dynamic loader, by the architecture names Node.js uses.
const MUSL_LOADERS = {
  x64: '/lib/ld-musl-x86_64.so.1',
  arm64: '/lib/ld-musl-aarch64.so.1',
  arm: '/lib/ld-musl-armhf.so.1',
};

// The C library this Linux process runs on: 'glibc' when Node.js reports a
// glibc runtime, 'musl' when musl's loader is there instead, else undefined.
// A glibc system can have musl installed beside it, so the report comes first.
function linuxCLibrary() {
  const report = process.report;
  // The report's network section (open handles, interfaces) is not needed
  // and can be slow to gather; the setting is put back as it was.
  const excludeNetwork = report.excludeNetwork;
  report.excludeNetwork = true;
  let header;
  try {
    header = report.getReport().header;
  } finally {
    report.excludeNetwork = excludeNetwork;
  }
  if (header && header.glibcVersionRuntime) return 'glibc';
  const loader = MUSL_LOADERS[process.arch];
  return loader !== undefined && fs.existsSync(loader) ? 'musl' : undefined;
}

// The folder of prebuilds/ for this process, found on first use.
let prebuildFolder;
function platformFolder() {
  if (prebuildFolder === undefined) {
    prebuildFolder = `${process.platform}-${process.arch}`;
    if (process.platform === 'linux' && linuxCLibrary() === 'musl') prebuildFolder += '-musl';
  }
  return prebuildFolder;
}

// Where the binary `file` of each kind is. The prebuild's folder is found
// only when it is needed: the C library check reads the process report,
// which a source build never waits for.
const places = {
  source: (file) => path.join(packageRoot, 'build', 'Release', file),
  prebuild: (file) => path.join(packageRoot, 'prebuilds', platformFolder(), file),
};

// TOLVANE_VAULT_ADDON picks one of the package's own binaries, so that tests
// can load the prebuild even where a source build exists. It names a kind,
// never a path: the environment must not be able to choose which native code
// this process runs.
function chosenKinds() {
  const choice = process.env.TOLVANE_VAULT_ADDON;
  if (choice === undefined || choice === '') return ['source', 'prebuild'];
  if (choice === 'source' || choice === 'prebuild') return [choice];
  const error = new Error(
    `tolvane-vault: TOLVANE_VAULT_ADDON must be "source" or "prebuild", not ${JSON.stringify(choice)}; ` +
      'unset it to load the source build if there is one, else the prebuild.',
  );
  error.code = 'ERR_TOLVANE_ADDON_CHOICE';
  throw error;
}

const BUILD_ADVICE =
  'Build it from source with `npm explore tolvane-vault -- npm run build` in the project ' +
  'that depends on it (`npm run build` in a clone); that needs CMake, make and a C++20 compiler.';

// The first line of a load error's message: dlopen's reason, without the
// require stack that Node.js appends.
function firstLine(error) {
  const message = error !== null && typeof error === 'object' ? String(error.message) : String(error);
  return message.split('\n')[0];
}

// The error for a binary of `kind` that could not be used: `cause` is the
// require error, `missing` says whether the file was not there at all.
function notBuilt(kind, name, cause, missing) {
  const place = kind === 'prebuild'
    ? `the prebuilt binary for ${platformFolder()} (prebuilds/${platformFolder()}/${name})`
    : `the source build (build/Release/${name})`;
  const why = missing ? 'is missing' : `failed to load: ${firstLine(cause)}`;
  const error = new Error(`tolvane-vault: ${place} ${why}. ${BUILD_ADVICE}`, { cause });
  error.code = 'ERR_TOLVANE_ADDON_NOT_BUILT';
  return error;
}

function isMissing(error, file) {
  return error !== null && typeof error === 'object' &&
    error.code === 'MODULE_NOT_FOUND' && String(error.message).includes(file);
}

// The first of `kinds` of `name` that exists, loaded.
function load(name, kinds) {
  let lastMissing;
  for (const kind of kinds) {
    const file = places[kind](name);
    try {
      return { file, kind, exports: require(file) };
    } catch (error) {
      // A file that exists but does not load (another architecture or C
      // library, a missing symbol) ends the search: quietly taking the next
      // kind would run code other than the one the developer built.
      if (!isMissing(error, file)) throw notBuilt(kind, name, error, false);
      lastMissing = { kind, error };
    }
  }
  throw notBuilt(lastMissing.kind, name, lastMissing.error, true);
}

let loaded;
let loadedSession;

// Returns the wallet addon's exports object, loading it on the first call.
function loadAddon() {
  if (loaded === undefined) loaded = load('tolvane_vault.node', chosenKinds());
  return loaded.exports;
}

// The kinds to try for the session module: the one the wallet addon comes
// (or would come) from, the first of the chosen kinds that has it. The two
// are built from the same sources, and a source build is not paired with a
// prebuild. With no wallet addon anywhere, the chosen kinds as they are.
function sessionKinds() {
  if (loaded !== undefined) return [loaded.kind];
  const kinds = chosenKinds();
  const found = kinds.find((kind) => fs.existsSync(places[kind]('tolvane_vault.node')));
  return found === undefined ? kinds : [found];
}

// Returns the session module's exports object, loading it on the first call.
function loadSession() {
  if (loadedSession === undefined) loadedSession = load('tolvane_vault_session.node', sessionKinds());
  return loadedSession.exports;
}

// The absolute path of the wallet addon loaded in this thread, or undefined
// before the first load.
function loadedAddonPath() {
  return loaded === undefined ? undefined : loaded.file;
}

module.exports = { loadAddon, loadSession, loadedAddonPath };
