// Type checks of the adapter subpaths, as an app writes them (ES modules):
// a VaultSigner is an ethers Signer, and the account is one that viem's
// wallet client accepts. Checked by tsc --strict, never run.
import { JsonRpcProvider, Contract, ContractFactory, type Signer as EthersSigner } from 'ethers';
import { createWalletClient, http, type LocalAccount } from 'viem';
import { anvil } from 'viem/chains';
import { unlockWallet, promises, type Signer } from 'tolvane-vault';
import { VaultSigner } from 'tolvane-vault/ethers';
import { toVaultAccount, unlockVaultAccount, type VaultAccount } from 'tolvane-vault/viem';

declare const keystoreJson: string;

const signer: Signer = unlockWallet(keystoreJson, 'password');
const publicKey: `0x${string}` = signer.publicKey;

const provider = new JsonRpcProvider('http://127.0.0.1:8545');
const vaultSigner = new VaultSigner(signer, provider);
const asSigner: EthersSigner = vaultSigner;
const reconnected: VaultSigner = vaultSigner.connect(null);
const contract = new Contract('0x0000000000000000000000000000000000000001', ['function f() returns (uint256)'], vaultSigner);
const factory = new ContractFactory([], '0x00', vaultSigner);
const unlocked: Promise<VaultSigner> = VaultSigner.unlock(keystoreJson, 'password', {
  provider,
  lockAfterMs: 60_000,
  onProgress: (fraction: number) => void fraction,
  signal: AbortSignal.timeout(1000),
});

const account: VaultAccount = toVaultAccount(signer);
const local: LocalAccount = account;
const client = createWalletClient({ account, chain: anvil, transport: http() });
async function viemCalls(): Promise<void> {
  const hash: `0x${string}` = await client.sendTransaction({ to: account.address, value: 1n });
  const authorization = await client.signAuthorization({ contractAddress: account.address });
  const other: VaultAccount = await unlockVaultAccount(keystoreJson, 'password', { lockAfterMs: 1000 });
  const signature: `0x${string}` = await other.signMessage({ message: { raw: '0x00' } });
  void [hash, authorization, signature];
}

// @ts-expect-error a VaultSigner wraps a Signer, not a key text
new VaultSigner('0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318');

void [publicKey, asSigner, reconnected, contract, factory, unlocked, local, viemCalls, promises];
