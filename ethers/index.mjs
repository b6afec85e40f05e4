// ES-module entry of tolvane-vault/ethers: the same VaultSigner, built on
// ethers' ES-module build, the one an app that imports ethers has.
import { createRequire } from 'node:module';
import { importPeer } from '../lib/peer.mjs';

const require = createRequire(import.meta.url);
// The CommonJS entry's pool: one default pool for both module systems.
const { promises } = require('../index.js');
const { vaultSignerClass } = require('../lib/ethers-signer.js');

const [ethers] = await importPeer('ethers', 'ethers', ['ethers']);

export const VaultSigner = vaultSignerClass(ethers, promises);
