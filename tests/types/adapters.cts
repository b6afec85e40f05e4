// The same subpaths from CommonJS: require() gets the same types.
import vault = require('tolvane-vault');
import ethersAdapter = require('tolvane-vault/ethers');
import viemAdapter = require('tolvane-vault/viem');
import type { Signer as EthersSigner } from 'ethers';
import type { LocalAccount } from 'viem';

declare const keystoreJson: string;

const signer = vault.unlockWallet(keystoreJson, 'password');
const ethersSigner: EthersSigner = new ethersAdapter.VaultSigner(signer);
const account: LocalAccount = viemAdapter.toVaultAccount(signer);
void [ethersSigner, account];
