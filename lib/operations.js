'use strict';
// The native function behind each operation name, from the module that holds
// it: the wallet addon's functions, and changePassword from the session
// module (loaded on first use).
const { loadAddon, loadSession } = require('./addon');

const SESSION_OPERATIONS = new Set(['changePassword']);

// Returns the native function `name` (an operation of a pool or the entry).
function operation(name) {
  return SESSION_OPERATIONS.has(name) ? loadSession()[name] : loadAddon()[name];
}

module.exports = { operation };
