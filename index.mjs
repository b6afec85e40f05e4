// ES-module entry. It re-exports the CommonJS entry, so both module systems
// share one addon registration and one default pool in a given thread. The
// names are written out because an ES module's exports are fixed before any
// code runs; tests/js/api.test.js holds them to lib/operations.js.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const vault = require('./index.js');

export const {
  createWallet,
  importWallet,
  decryptWallet,
  hardenProcess,
  getWalletAddress,
  changePassword,
  importKeystoreV3,
  exportKeystoreV3,
  unlockWallet,
  promises,
  createPool,
} = vault;
export default vault;
