'use strict';
// Loads the native addon from build/Release below the package root. Every
// environment that requires this file (the main thread and each pool worker)
// gets its own registration of the same five functions.
const path = require('node:path');

const packageRoot = path.join(__dirname, '..');
const addonPath = path.join(packageRoot, 'build', 'Release', 'tolvane_vault.node');

function notBuilt(cause) {
  const error = new Error(
    `tolvane-vault: the native addon is not built (looked for ${addonPath}). ` +
      `Build it with \`npm run build\` in ${packageRoot}, or with ` +
      '`npm rebuild tolvane-vault` in the project that depends on it; both run ' +
      'scripts/build.sh, which needs CMake, a C++20 compiler, libsecp256k1 and BearSSL.',
    { cause },
  );
  error.code = 'ERR_TOLVANE_ADDON_NOT_BUILT';
  return error;
}

function load() {
  try {
    return require(addonPath);
  } catch (error) {
    // A missing file is the common case after an install that skipped the
    // build; any other load failure (wrong architecture, missing symbol) is
    // passed on unchanged because rebuilding is not necessarily the cure.
    if (error && error.code === 'MODULE_NOT_FOUND' && String(error.message).includes(addonPath)) {
      throw notBuilt(error);
    }
    throw error;
  }
}

let addon;

// Returns the addon's exports object, loading it on the first call.
function loadAddon() {
  if (addon === undefined) addon = load();
  return addon;
}

module.exports = { addonPath, loadAddon };
