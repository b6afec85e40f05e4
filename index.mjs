// ES-module entry. It re-exports the CommonJS entry, so both module systems
// share one addon registration and one default pool in a given thread.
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
