/**
 * tolvane-vault: secp256k1 private keys sealed under a password in keystore
 * documents (scrypt N = 2^18, r = 8, p = 1 and AES-256-GCM), with the secret
 * bytes held in locked, wiped native memory while the addon works on them.
 *
 * The wallet functions, changePassword and unlockWallet's first two
 * arguments are validated in the same way: each such argument must be a
 * string. Any other value (a number, `undefined` for a missing argument, a
 * `String` object, a Buffer…) is rejected before any work starts, with an {@link VaultError} whose `code` is `"StringExpected"`.
 * Further arguments are ignored. A {@link Signer}'s methods and the options
 * of {@link unlockWallet} say their own rules.
 */

/**
 * A status name carried by a thrown {@link VaultError} as its `code`.
 *
 * - `"GenericFailure"`: the operation itself failed (wrong password, malformed
 *   document, invalid key…); the `message` says what, exactly.
 * - `"StringExpected"`: an argument was not a string.
 * - The others report a failed call into the JavaScript engine and are not
 *   expected in practice.
 */
export type StatusCode =
  | 'InvalidArg'
  | 'ObjectExpected'
  | 'StringExpected'
  | 'NameExpected'
  | 'FunctionExpected'
  | 'NumberExpected'
  | 'BooleanExpected'
  | 'ArrayExpected'
  | 'GenericFailure'
  | 'Cancelled'
  | 'EscapeCalledTwice'
  | 'HandleScopeMismatch'
  | 'CallbackScopeMismatch'
  | 'QueueFull'
  | 'Closing'
  | 'BigintExpected'
  | 'DateExpected'
  | 'ArrayBufferExpected'
  | 'DetachableArraybufferExpected'
  | 'WouldDeadlock'
  | 'NoExternalBuffersAllowed'
  | 'Unknown';

/** Codes of the errors that only a worker pool produces. */
export type PoolErrorCode =
  /** The pool was closed while the task was queued or running. */
  | 'ERR_TOLVANE_POOL_CLOSED'
  /** The worker thread that ran the task stopped before answering. */
  | 'ERR_TOLVANE_WORKER_STOPPED';

/**
 * The error that every function throws (and every promise rejects with): a
 * plain `Error` (not a subclass) with a `code`.
 *
 * Messages are stable texts, for example
 * `"decrypt failed: authentication failed"` for a wrong password or an
 * altered document, `"invalid keystore json: missing field
 * \`version\` at line 1 column 2"`, `"invalid private key hex: Odd number of
 * digits"`, or ``"Failed to convert JavaScript value `Number` into std::string"``
 * for an argument that is not a string. A rejected password or private key is
 * named by its kind alone; a rejected document is described (``Number 42 ``,
 * ``Object {"a":1}``).
 *
 * One exception: while describing a rejected document the addon may run
 * JavaScript (`JSON.stringify` of an object, a function's `name`); if that
 * code throws, its thrown value reaches the caller instead (the very object,
 * if it is an `Error`).
 */
export interface VaultError extends Error {
  /** The failure's text, exactly as the addon produced it. */
  message: string;
  /** The status name; `"GenericFailure"` for every failed operation. */
  code: StatusCode | PoolErrorCode;
}

/**
 * A keystore document: compact JSON text such as
 * `{"version":3,"id":"…","address":"0x…","crypto":{…}}`.
 */
export type KeystoreJson = string;

/**
 * Makes a new random private key and seals it under `password`.
 *
 * Runs one scrypt derivation (about 256 MiB and most of a second) and blocks
 * the calling thread meanwhile; see {@link promises} for the non-blocking form.
 *
 * @param password Any string, used as its UTF-8 bytes exactly (no trimming or
 *   normalisation); the empty string is accepted.
 * @returns The keystore document.
 * @throws {VaultError} `StringExpected` if `password` is not a string.
 */
export function createWallet(password: string): KeystoreJson;

/**
 * Seals the private key given as hexadecimal text under `password`.
 *
 * Blocks the calling thread for one scrypt derivation.
 *
 * @param privateKeyHex 64 hexadecimal digits of either case, optionally
 *   preceded by a lowercase `"0x"`; white space around it is ignored.
 * @param password Any string, used as its UTF-8 bytes exactly.
 * @returns The keystore document.
 * @throws {VaultError} `StringExpected` if an argument is not a string (the
 *   key is checked first); `GenericFailure` with
 *   `"invalid private key hex: Odd number of digits"`,
 *   `"invalid private key hex: Invalid character 'g' at position 5"`,
 *   `"invalid private key length: expected 32 bytes, got 31"` or
 *   `"invalid private key: signature error"` (zero, or not below the curve
 *   order).
 */
export function importWallet(privateKeyHex: string, password: string): KeystoreJson;

/**
 * Opens a keystore document with its password.
 *
 * Blocks the calling thread for one scrypt derivation with the document's own
 * parameters.
 *
 * @param keystoreJson The keystore document's JSON text.
 * @param password The password it was sealed under.
 * @returns The private key: `"0x"` and 64 lowercase hexadecimal digits.
 * @throws {VaultError} `StringExpected` if an argument is not a string (the
 *   document is checked first); `GenericFailure` with
 *   `"decrypt failed: authentication failed"` for a wrong password or an
 *   altered document,
 *   `"invalid keystore json: …"` for a document that cannot be read,
 *   `"invalid scrypt params: invalid scrypt parameters"`, or
 *   `"invalid salt: …"`, `"invalid iv: …"`, `"invalid tag: …"`,
 *   `"invalid ciphertext: …"` for a field that is not hexadecimal.
 */
export function decryptWallet(keystoreJson: KeystoreJson, password: string): string;

/**
 * Returns the `address` recorded in a keystore document, as stored
 * (normally `"0x"` and 40 lowercase hexadecimal digits). Needs no password and
 * derives nothing, so it is fast.
 *
 * @param keystoreJson The keystore document's JSON text.
 * @throws {VaultError} `StringExpected` if the argument is not a string;
 *   `GenericFailure` with `"invalid keystore json: …"` if the document
 *   cannot be read (the same message as {@link decryptWallet} gives).
 */
export function getWalletAddress(keystoreJson: KeystoreJson): string;

/**
 * Seals the key of a keystore document under a new password, without the key
 * ever becoming a string: returns a new document for the same key and
 * address, with a fresh salt, nonce and id, in the format
 * {@link createWallet} writes (scrypt N = 2^18, so it takes as long as an
 * open and a seal together). The old document is not changed.
 *
 * @param keystoreJson The keystore document's JSON text.
 * @param oldPassword The password it is sealed under.
 * @param newPassword The password to seal it under.
 * @returns The new keystore document's JSON text.
 * @throws {VaultError} `StringExpected` if an argument is not a string
 *   (checked in order); otherwise every failure of {@link decryptWallet}, in
 *   the same order and with the same message (a wrong `oldPassword` gives
 *   `"decrypt failed: authentication failed"`), and
 *   `"invalid private key: expected 32 bytes, got N"` for a document that
 *   seals something other than a private key.
 */
export function changePassword(
  keystoreJson: KeystoreJson,
  oldPassword: string,
  newPassword: string,
): string;

/** Settings of {@link unlockWallet}. */
export interface UnlockOptions {
  /**
   * Locks the signer by itself this many milliseconds after unlocking, as
   * {@link Signer.lock} does (an integer from 1 to 2147483647). The timer
   * does not keep the process alive. Default: no time limit.
   */
  lockAfterMs?: number;
}

/**
 * Codes of the errors that a {@link Signer} and {@link unlockWallet} throw
 * besides the {@link VaultError}s of opening a document. The argument
 * errors are `TypeError`s (a `RangeError` for `ERR_OUT_OF_RANGE`), as
 * Node's own; none of their messages shows the rejected digest or message.
 */
export type SignerErrorCode =
  /** Signing with a signer after {@link Signer.lock} (or its timer). An `Error`. */
  | 'ERR_TOLVANE_SIGNER_LOCKED'
  /**
   * A digest or message of the wrong type, options that are not an object, a
   * `lockAfterMs` that is not a number, or a method called on a value that
   * is not a Signer.
   */
  | 'ERR_INVALID_ARG_TYPE'
  /** A digest of another length than 32 bytes, or text that is not 64 hex digits. */
  | 'ERR_INVALID_ARG_VALUE'
  /** A `lockAfterMs` that is not an integer from 1 to 2147483647. */
  | 'ERR_OUT_OF_RANGE';

/**
 * Bytes to sign: a `Uint8Array` (a `Buffer` is one), or any other
 * `ArrayBufferView` (another typed array, a `DataView`), taken as the bytes
 * it views.
 */
export type SignerBytes = ArrayBufferView;

/**
 * A document's private key, unlocked by {@link unlockWallet}. The key stays
 * in locked native memory owned by this object: no property, method or error
 * ever gives it to JavaScript. It is wiped and released by
 * {@link Signer.lock}, by the `lockAfterMs` timer, or when the signer is
 * garbage-collected unlocked.
 *
 * Signatures are ECDSA over secp256k1, deterministic (RFC 6979: the same key
 * and digest always give the same signature) and low-s (`s <= n / 2`), as a
 * text of 132 characters: `"0x"`, then `r` and `s` (64 lowercase hexadecimal
 * digits each) and `v` (2 digits), where `v` is 27 plus the recovery id
 * (`"1b"` or `"1c"`). Signing takes microseconds and is synchronous.
 *
 * The methods and getters work only on a Signer: called with another `this`
 * they throw a `TypeError` with code `ERR_INVALID_ARG_TYPE`.
 */
export interface Signer {
  /**
   * The document's `address`, as {@link getWalletAddress} gives it; checked,
   * when unlocking, to be the key's own. Stays readable after locking.
   */
  readonly address: string;
  /** Whether the key has been wiped: by {@link Signer.lock} or by the timer. */
  readonly locked: boolean;
  /**
   * Signs a 32-byte digest as it is (it is not hashed again).
   * @param digest 32 bytes, or 64 hexadecimal digits of either case with an
   *   optional `"0x"`.
   * @returns The signature text.
   * @throws {Error} code `ERR_TOLVANE_SIGNER_LOCKED` once locked (checked
   *   before the digest); a `TypeError` with code `ERR_INVALID_ARG_TYPE` for
   *   a digest that is neither a string nor bytes, `ERR_INVALID_ARG_VALUE`
   *   for one of another length or with a character that is no hex digit.
   */
  signDigest(digest: string | SignerBytes): string;
  /**
   * Signs a message as `personal_sign` does (EIP-191): the digest signed is
   * Keccak-256 of `"\x19Ethereum Signed Message:\n"`, the message's length
   * in bytes as decimal digits, and the message's bytes.
   * @param message A string, signed as its UTF-8 bytes (lone surrogates as
   *   U+FFFD), or bytes; the empty message too.
   * @returns The signature text.
   * @throws {Error} code `ERR_TOLVANE_SIGNER_LOCKED` once locked; a
   *   `TypeError` with code `ERR_INVALID_ARG_TYPE` for a message that is
   *   neither a string nor bytes.
   */
  signMessage(message: string | SignerBytes): string;
  /**
   * Wipes and releases the key now. Every later signDigest and signMessage
   * throws `ERR_TOLVANE_SIGNER_LOCKED`; locking again does nothing.
   */
  lock(): void;
}

/**
 * Opens a keystore document with its password, as {@link decryptWallet}
 * does, and returns a {@link Signer} that holds the key in native memory,
 * without the key ever becoming a string.
 *
 * Blocks the calling thread for one scrypt derivation with the document's own
 * parameters.
 *
 * @param keystoreJson The keystore document's JSON text.
 * @param password The password it was sealed under.
 * @param options See {@link UnlockOptions}; checked first, before the
 *   document is read.
 * @returns The signer.
 * @throws A `TypeError` with code `ERR_INVALID_ARG_TYPE` or a `RangeError`
 *   with code `ERR_OUT_OF_RANGE` for bad options (see {@link
 *   SignerErrorCode}); {@link VaultError} `StringExpected` if an argument is
 *   not a string (the document is checked first); otherwise every failure of
 *   {@link decryptWallet}, in the same order and with the same message, then
 *   `GenericFailure` with `"invalid private key: expected 32 bytes, got N"`
 *   for a document that seals something other than a private key,
 *   `"invalid private key: signature error"` for 32 bytes that are zero or not
 *   below the curve order, and
 *   `"address mismatch: the document's address is not its key's"` unless the
 *   document's address is `"0x"` and the key's 40 hex digits (in either case).
 */
export function unlockWallet(
  keystoreJson: KeystoreJson,
  password: string,
  options?: UnlockOptions,
): Signer;

/**
 * Stops the operating system from writing core files of this process (soft
 * and hard limit 0, inherited by child processes and not raisable again) and
 * asks it to refuse debuggers. On Windows, which has no core files, it sets
 * the process's DACL so that other processes of the user cannot open it to
 * read its memory or debug it, and turns away crash dialogs and Error
 * Reporting's heap capture (README, Windows). Affects the whole process;
 * never throws; ignores its arguments.
 */
export function hardenProcess(): undefined;

/** Settings of a worker pool. */
export interface PoolOptions {
  /**
   * The largest number of worker threads, a positive integer. Default: the
   * smaller of `os.availableParallelism()` and the number of 256 MiB
   * derivations that half of the free memory (or of the process's memory
   * limit, if lower) holds; at least 1. Computed when first needed.
   */
  threads?: number;
}

/**
 * The five operations on worker threads. Each returns a promise that
 * resolves with what the synchronous function returns, or rejects with an
 * `Error` that has the same `message` and `code` as the synchronous function
 * would throw. The methods need no `this` and can be destructured.
 *
 * Workers start when a task needs one, are reused, and keep the process alive
 * only while a task is queued or running.
 */
export interface VaultPool {
  /** {@link createWallet} on a worker thread. */
  createWallet(password: string): Promise<KeystoreJson>;
  /** {@link importWallet} on a worker thread. */
  importWallet(privateKeyHex: string, password: string): Promise<KeystoreJson>;
  /** {@link decryptWallet} on a worker thread. */
  decryptWallet(keystoreJson: KeystoreJson, password: string): Promise<string>;
  /** {@link getWalletAddress} on a worker thread. */
  getWalletAddress(keystoreJson: KeystoreJson): Promise<string>;
  /** {@link changePassword} on a worker thread. */
  changePassword(
    keystoreJson: KeystoreJson,
    oldPassword: string,
    newPassword: string,
  ): Promise<KeystoreJson>;
  /** The largest number of worker threads (computes the default if unset). */
  readonly threads: number;
  /**
   * Changes the pool's settings; takes effect at once for new tasks. Surplus
   * idle workers stop now, busy ones once their task ends.
   * @returns The settings now in force.
   * @throws {RangeError} code `ERR_OUT_OF_RANGE` if `threads` is not a
   *   positive integer.
   */
  configure(options: PoolOptions): Required<PoolOptions>;
  /**
   * Stops every worker. Queued and running tasks reject with code
   * `ERR_TOLVANE_POOL_CLOSED` (a running derivation finishes first, as native
   * code cannot be interrupted). The pool stays usable: a later task starts
   * new workers.
   */
  close(): Promise<void>;
}

/** The shared default pool. */
export const promises: VaultPool;

/**
 * Makes a separate pool, for example to give one part of an application its
 * own thread budget.
 * @throws {RangeError} code `ERR_OUT_OF_RANGE` if `threads` is not a positive
 *   integer.
 */
export function createPool(options?: PoolOptions): VaultPool;
