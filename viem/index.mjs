// ES-module entry of tolvane-vault/viem: the same functions, built on viem's
// ES-module build, the one an app that imports viem has.
import { createRequire } from 'node:module';
import { importPeer } from '../lib/peer.mjs';

const require = createRequire(import.meta.url);
// The CommonJS entry's pool: one default pool for both module systems.
const { promises } = require('../index.js');
const { vaultAccountFunctions } = require('../lib/viem-account.js');

const [viem, accounts, utils] = await importPeer('viem', 'viem', ['viem', 'viem/accounts', 'viem/utils']);

export const { toVaultAccount, unlockVaultAccount } = vaultAccountFunctions({ viem, accounts, utils }, promises);
