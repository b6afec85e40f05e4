// Types of the ES-module entry of tolvane-vault/ethers. ethers has separate
// types for its two builds, so this file holds the declarations of
// index.d.ts again, to be read against ethers' ES-module types; the two
// must stay the same below this header (tests/js/types.test.js checks it).

import {
  AbstractSigner,
  type Authorization,
  type AuthorizationRequest,
  type Provider,
  type TransactionRequest,
  type TransactionResponse,
  type TypedDataDomain,
  type TypedDataField,
} from 'ethers';
import type { KeystoreJson, Signer, TaskOptions, UnlockOptions } from '../index.js';

/** Settings of {@link VaultSigner.unlock}: the pool's task options, `lockAfterMs`, and a provider. */
export interface VaultSignerUnlockOptions extends TaskOptions, UnlockOptions {
  /** The provider the VaultSigner is connected to. Default: none. */
  provider?: Provider | null;
}

/**
 * An ethers v6 Signer over an unlocked {@link Signer}: the key stays in
 * native memory. ethers hashes (transactions, EIP-191 messages, EIP-712
 * typed data, EIP-7702 authorizations) exactly as its own `Wallet` does, and
 * only the 32-byte digest is signed natively, so every result is the
 * Wallet's, byte for byte, for the same key.
 *
 * Every method that signs or sends rejects with an `Error` of code
 * `ERR_TOLVANE_SIGNER_LOCKED` once the Signer is locked, before the provider
 * is asked anything.
 */
export class VaultSigner extends AbstractSigner {
  /**
   * Wraps `signer`, optionally connected to `provider`.
   * @throws A `TypeError` with code `ERR_INVALID_ARG_TYPE` if `signer` is not
   *   a Signer that unlockWallet returned.
   */
  constructor(signer: Signer, provider?: Provider | null);
  /**
   * Unlocks a keystore document on the native threads of the default pool
   * (`promises.unlockWallet`) and wraps its Signer. Rejects as that does.
   */
  static unlock(keystoreJson: KeystoreJson, password: string, options?: VaultSignerUnlockOptions): Promise<VaultSigner>;
  /** The EIP-55 checksummed address. */
  readonly address: string;
  /** The Signer's uncompressed public key (`"0x04"` and 128 hex digits). */
  readonly publicKey: `0x04${string}`;
  /** Whether the Signer is locked. */
  readonly locked: boolean;
  /** Locks the Signer (wipes its key), as {@link Signer.lock} does. */
  lock(): void;
  getAddress(): Promise<string>;
  /** A new VaultSigner over the same Signer, connected to `provider`. */
  connect(provider: Provider | null): VaultSigner;
  sendTransaction(tx: TransactionRequest): Promise<TransactionResponse>;
  /**
   * Signs a transaction of type 0, 1, 2, 3 (blob versioned hashes; no
   * sidecars) or 4 (an authorization list), after resolving `to` and
   * checking `from` as ethers' Wallet does; returns it serialized.
   */
  signTransaction(tx: TransactionRequest): Promise<string>;
  /** Signs an EIP-191 message: a string as its UTF-8 bytes, or bytes. */
  signMessage(message: string | Uint8Array): Promise<string>;
  /** Signs EIP-712 typed data; ENS names are resolved through the provider. */
  signTypedData(
    domain: TypedDataDomain,
    types: Record<string, Array<TypedDataField>>,
    value: Record<string, any>,
  ): Promise<string>;
  /** Signs an EIP-7702 authorization; a missing nonce or chainId comes from the provider. */
  authorize(request: AuthorizationRequest): Promise<Authorization>;
}
