'use strict';
// tolvane-vault/ethers: VaultSigner, a Signer of ethers v6 whose key stays in
// native memory (lib/ethers-signer.js). ethers is an optional peer
// dependency: only this entry loads it.
const { promises } = require('../index.js');
const { requirePeer } = require('../lib/peer');
const { vaultSignerClass } = require('../lib/ethers-signer');

const [ethers] = requirePeer('ethers', 'ethers', ['ethers']);

module.exports = { VaultSigner: vaultSignerClass(ethers, promises) };
