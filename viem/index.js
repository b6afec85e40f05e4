'use strict';
// tolvane-vault/viem: toVaultAccount and unlockVaultAccount, a viem
// LocalAccount whose key stays in native memory (lib/viem-account.js). viem
// is an optional peer dependency: only this entry loads it.
const { promises } = require('../index.js');
const { requirePeer } = require('../lib/peer');
const { vaultAccountFunctions } = require('../lib/viem-account');

const [viem, accounts, utils] = requirePeer('viem', 'viem', ['viem', 'viem/accounts', 'viem/utils']);

module.exports = vaultAccountFunctions({ viem, accounts, utils }, promises);
