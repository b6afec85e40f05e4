'use strict';
// The package entry: the addon's five synchronous functions as they are, plus
// `promises` (the same operations on a shared pool of worker threads) and
// `createPool` for a pool of one's own.
const { loadAddon } = require('./lib/addon');
const { createPool } = require('./lib/pool');

const addon = loadAddon();

module.exports = {
  createWallet: addon.createWallet,
  importWallet: addon.importWallet,
  decryptWallet: addon.decryptWallet,
  hardenProcess: addon.hardenProcess,
  getWalletAddress: addon.getWalletAddress,
  promises: createPool(),
  createPool,
};
