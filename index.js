'use strict';
// The package entry: the addon's five synchronous functions as they are,
// `changePassword`, `importKeystoreV3`, `exportKeystoreV3` (standard v3
// keystore files in and out, lib/keystore-v3.js) and `unlockWallet` (a
// Signer, lib/signer.js) from the session module, `promises` (the same
// operations on a shared pool of worker threads) and `createPool` for a pool
// of one's own.
const { loadAddon, loadSession } = require('./lib/addon');
const { operation } = require('./lib/operations');
const { createPool } = require('./lib/pool');
const signer = require('./lib/signer');
const keystoreV3 = require('./lib/keystore-v3');

const addon = loadAddon();

// The session module loads on first use, so that a process that only opens
// documents starts as fast as before.
function changePassword(keystoreJson, oldPassword, newPassword) {
  return operation('changePassword')(keystoreJson, oldPassword, newPassword);
}

function importKeystoreV3(v3Json, password, newPassword) {
  return keystoreV3.importKeystoreV3(loadSession(), v3Json, password, newPassword);
}

function exportKeystoreV3(keystoreJson, password, options) {
  return keystoreV3.exportKeystoreV3(loadSession(), keystoreJson, password, options);
}

function unlockWallet(keystoreJson, password, options) {
  return signer.unlockWallet(loadSession(), keystoreJson, password, options);
}

module.exports = {
  createWallet: addon.createWallet,
  importWallet: addon.importWallet,
  decryptWallet: addon.decryptWallet,
  hardenProcess: addon.hardenProcess,
  getWalletAddress: addon.getWalletAddress,
  changePassword,
  importKeystoreV3,
  exportKeystoreV3,
  unlockWallet,
  promises: createPool(),
  createPool,
};
