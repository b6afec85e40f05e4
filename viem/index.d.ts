// Types of tolvane-vault/viem, against viem's own.
import type { LocalAccount } from 'viem';
import type { KeystoreJson, Signer, TaskOptions, UnlockOptions } from '../index.js';

/**
 * A viem LocalAccount over an unlocked {@link Signer}, made with viem's
 * `toAccount`: the key stays in native memory. viem hashes exactly as its
 * `privateKeyToAccount` does, and only the 32-byte digest is signed
 * natively, so every result is that account's, byte for byte, for the same
 * key. Its `source` is `"custom"`, as for every account of `toAccount`.
 *
 * Every method rejects with an `Error` of code `ERR_TOLVANE_SIGNER_LOCKED`
 * once the Signer is locked.
 */
export type VaultAccount = LocalAccount<'custom'> & {
  /** The Signer's uncompressed public key (`"0x04"` and 128 hex digits). */
  readonly publicKey: `0x04${string}`;
};

/**
 * The account of an unlocked Signer: `address` (checksummed), `publicKey`,
 * `sign({ hash })`, `signMessage({ message })`, `signTypedData`,
 * `signTransaction(tx, { serializer })` (legacy, eip2930, eip1559, eip4844
 * without sidecars, eip7702) and `signAuthorization`.
 * @throws A `TypeError` with code `ERR_INVALID_ARG_TYPE` if `signer` is not
 *   a Signer that unlockWallet returned.
 */
export function toVaultAccount(signer: Signer): VaultAccount;

/**
 * Unlocks a keystore document on the native threads of the default pool
 * (`promises.unlockWallet`, with its options) and makes its account.
 */
export function unlockVaultAccount(
  keystoreJson: KeystoreJson,
  password: string,
  options?: TaskOptions & UnlockOptions,
): Promise<VaultAccount>;
