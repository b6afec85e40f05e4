/**
 * tolvane-vault: secp256k1 private keys sealed under a password in keystore
 * documents (scrypt N = 2^18, r = 8, p = 1 and AES-256-GCM), with the secret
 * bytes held in locked, wiped native memory while the addon works on them.
 *
 * The wallet functions, changePassword, the string arguments of
 * importKeystoreV3 and exportKeystoreV3, and unlockWallet's first two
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

/** Codes of the errors that only a pool produces. */
export type PoolErrorCode =
  /** The pool was closed while the task was queued or running. */
  'ERR_TOLVANE_POOL_CLOSED';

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

/**
 * Opens a standard (Web3 Secret Storage, version 3) keystore file, as other
 * wallets, node clients and ethers' `Wallet.encrypt` write it (scrypt or
 * PBKDF2-HMAC-SHA-256, AES-128-CTR, Keccak-256 MAC), and returns a keystore
 * document of this package for the same key, sealed under `newPassword` as
 * {@link createWallet} seals (scrypt N = 2^18). The key never becomes a
 * string. The file's password is taken as its UTF-8 bytes, unnormalised.
 *
 * Read tolerantly where files differ: `Crypto` for `crypto`, an `address`
 * with or without `0x` in any case, or none, and extra members anywhere. When
 * there is an address it must be the key's. scrypt costs are capped as for
 * this package's own documents; PBKDF2 takes `c` up to 10,000,000. Any
 * power-of-two `n` of at least 2 with `r` and `p` of at least 1 is taken,
 * as geth's older files need (n = 262144, r = 1, p = 8).
 *
 * @param v3Json The v3 file's JSON text.
 * @param password The file's password. When it fails the file's MAC and its
 *   Unicode NFKC form differs, that form is tried once more (ethers and
 *   MetaMask derive from it, geth from the password as given).
 * @param newPassword The password to seal the document under (default:
 *   `password`).
 * @returns The keystore document's JSON text.
 * @throws {VaultError} `StringExpected` if an argument is not a string;
 *   `GenericFailure` with `"decrypt failed: authentication failed"` for a
 *   wrong password or a changed file (the MAC is checked before anything is
 *   decrypted), `"invalid v3 keystore: …"` or `"invalid v3 keystore json: …"`
 *   naming the field that is missing, of the wrong type, bad hex, over the
 *   caps or unsupported, `"invalid private key: signature error"` and
 *   `"address mismatch: the v3 file's address is not its key's"`.
 */
export function importKeystoreV3(v3Json: string, password: string, newPassword?: string): string;

/** Settings of {@link exportKeystoreV3}. */
export interface ExportV3Options {
  /**
   * The key derivation of the file: `'scrypt'` (n = 262144, r = 8, p = 1)
   * or `'pbkdf2'` (c = 262144, prf `hmac-sha256`), dklen 32 either way.
   * Default: `'scrypt'`.
   */
  kdf?: 'scrypt' | 'pbkdf2';
  /** The password of the file. Default: the document's password. */
  password?: string;
  /**
   * Which form of a password that Unicode NFKC normalization changes seals
   * the file: `'nfkc'`, the normalized one, which ethers and MetaMask derive
   * from, or `'as-given'`, the password's own UTF-8 bytes, which geth
   * derives from. Without it such a password is refused
   * (`ERR_TOLVANE_PASSWORD_FORM`); other passwords are the same either way.
   */
  passwordForm?: 'nfkc' | 'as-given';
}

/**
 * Opens a keystore document of this package and writes its key as a standard
 * (version 3) keystore file that other wallets open: `address` (40 lowercase
 * hex digits, no `0x`), `crypto` (`cipher` aes-128-ctr, `ciphertext`,
 * `cipherparams.iv`, `kdf`, `kdfparams`, `mac`), `id` (a version-4 UUID),
 * `version` 3, with a fresh salt and iv. The key never becomes a string.
 *
 * @param keystoreJson The keystore document's JSON text.
 * @param password The password it is sealed under.
 * @param options The file's kdf and password.
 * @returns The v3 file's JSON text.
 * @throws {TypeError} `ERR_INVALID_ARG_TYPE` for options that are not an
 *   object or a `kdf`, `password` or `passwordForm` that is not a string,
 *   `ERR_INVALID_ARG_VALUE` for another kdf or form (checked before the
 *   arguments).
 * @throws {Error} `ERR_TOLVANE_PASSWORD_FORM` for a file password that NFKC
 *   changes, without `passwordForm`.
 * @throws {VaultError} `StringExpected` if an argument is not a string;
 *   otherwise every failure of {@link decryptWallet}, in the same order and
 *   with the same message, and
 *   `"invalid private key: expected 32 bytes, got N"` or
 *   `"invalid private key: signature error"` for a document that seals no
 *   private key.
 */
export function exportKeystoreV3(
  keystoreJson: KeystoreJson,
  password: string,
  options?: ExportV3Options,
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
  /**
   * The key's public key, uncompressed (SEC 1): `"0x04"` and 128 lowercase
   * hexadecimal digits, the X and Y coordinates. Computed natively when
   * unlocking; it is not secret, and stays readable after locking.
   */
  readonly publicKey: `0x04${string}`;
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
 * the DACL of the process and of each of its threads (and of threads started
 * later) so that other processes of the user cannot open them to read its
 * memory, read or set a thread's registers, suspend it or debug it, and
 * turns away crash dialogs and Error Reporting's heap capture (not the full
 * dumps an administrator's LocalDumps setting asks for; docs/windows.md).
 * Each object gets its two entries or none. Affects the whole process;
 * never throws; ignores its arguments.
 */
export function hardenProcess(): undefined;

/**
 * Settings of a pool. Each is an integer within its range; anything else
 * throws a `RangeError` with code `ERR_OUT_OF_RANGE`, and nothing changes.
 */
export interface PoolOptions {
  /**
   * The most tasks that run at once, each on a native thread of its own, an
   * integer from 1 to 4096. Default: `os.availableParallelism()`. Computed
   * when first needed.
   */
  threads?: number;
  /**
   * The memory budget in bytes, an integer from 1 to
   * `Number.MAX_SAFE_INTEGER`: a task starts only while the working memory
   * of the running tasks and its own stays within it. A task's working
   * memory is known from its arguments before it starts: what scrypt maps
   * for each derivation, 128 × r × (N + p + 2) bytes with the document's or
   * file's own parameters (256 MiB for a standard document or a new seal),
   * counting together the two derivations of `changePassword`,
   * `importKeystoreV3` (its sealing key is derived on a second thread) and
   * `exportKeystoreV3`. A task that needs more than the whole budget still
   * runs, alone, once nothing else runs. Tasks start in the order they came:
   * one that would fit waits behind one that does not yet. Default: half of
   * the physical memory (`os.totalmem()`), or `process.constrainedMemory()`
   * where that is set and lower. Each pool has a budget of its own. Computed
   * when first needed.
   */
  memory?: number;
}

/**
 * The last argument of every promise of a pool. Anything but an object (or
 * undefined) rejects with a `TypeError`, code `ERR_INVALID_ARG_TYPE`, and so
 * does a `signal` or `onProgress` of the wrong type.
 */
export interface TaskOptions {
  /**
   * An `AbortSignal` (of this realm or another, such as a window's);
   * anything else, an object with an `aborted` member included, rejects
   * before any work is queued. Aborting stops the task: a queued one leaves
   * the queue at once and never runs, a running key derivation stops at its
   * next check (about a millisecond of work) and wipes what it holds. The
   * promise then rejects with a `DOMException` named `AbortError` whose
   * `cause` is `signal.reason`. A signal that is already aborted rejects at
   * once, after the arguments are checked.
   */
  signal?: AbortSignal;
  /**
   * Called on the JavaScript thread with the share of the key derivation
   * done: rising numbers from 0 to 1, at most every 50 ms, and exactly 1
   * once, just before the promise resolves. A password change's two
   * derivations are the two halves. What it throws is rethrown as an
   * uncaught exception; the task goes on.
   */
  onProgress?: (fraction: number) => void;
}

/**
 * The operations on native threads of the session module: neither the
 * calling thread nor libuv's thread pool is blocked, and no `Worker` is
 * needed (they work in an Electron renderer). Each returns a promise that
 * resolves with what the synchronous function returns, or rejects with an
 * `Error` that has the same `message` and `code` as the synchronous function
 * would throw, with the caller in its stack. Secret arguments are read once,
 * on the calling thread, into native memory that is wiped after use. The
 * methods need no `this` and can be destructured.
 *
 * Threads start when a task needs one and are reused; only a queued or
 * running task keeps the process alive. Tasks start in the order they came,
 * while both the number running and their working memory stay within the
 * pool's settings ({@link PoolOptions}).
 */
export interface VaultPool {
  /** {@link createWallet} on the pool. */
  createWallet(password: string, options?: TaskOptions): Promise<KeystoreJson>;
  /** {@link importWallet} on the pool. */
  importWallet(privateKeyHex: string, password: string, options?: TaskOptions): Promise<KeystoreJson>;
  /** {@link decryptWallet} on the pool. */
  decryptWallet(keystoreJson: KeystoreJson, password: string, options?: TaskOptions): Promise<string>;
  /** {@link getWalletAddress} on the pool (no key derivation: no progress but the final 1). */
  getWalletAddress(keystoreJson: KeystoreJson, options?: TaskOptions): Promise<string>;
  /** {@link changePassword} on the pool. */
  changePassword(
    keystoreJson: KeystoreJson,
    oldPassword: string,
    newPassword: string,
    options?: TaskOptions,
  ): Promise<KeystoreJson>;
  /** {@link unlockWallet} on the pool; `lockAfterMs` goes in the same options. */
  unlockWallet(
    keystoreJson: KeystoreJson,
    password: string,
    options?: TaskOptions & UnlockOptions,
  ): Promise<Signer>;
  /**
   * {@link importKeystoreV3} on the pool; pass `undefined` as `newPassword`
   * to seal under the file's own password. Progress covers both
   * derivations, the file's and the new document's.
   */
  importKeystoreV3(
    v3Json: string,
    password: string,
    newPassword?: string,
    options?: TaskOptions,
  ): Promise<KeystoreJson>;
  /** {@link exportKeystoreV3} on the pool; `kdf`, `password` and `passwordForm` go in the same options. */
  exportKeystoreV3(
    keystoreJson: KeystoreJson,
    password: string,
    options?: TaskOptions & ExportV3Options,
  ): Promise<string>;
  /** The most tasks that run at once (computes the default if unset). */
  readonly threads: number;
  /** The memory budget in bytes (computes the default if unset). */
  readonly memory: number;
  /**
   * Changes the pool's settings; takes effect at once for tasks that start
   * afterwards (a larger budget or more threads start queued tasks now).
   * Running tasks go on.
   * @returns The settings now in force.
   * @throws {RangeError} code `ERR_OUT_OF_RANGE` if `threads` is not an
   *   integer from 1 to 4096, or `memory` not one from 1 to
   *   `Number.MAX_SAFE_INTEGER`; then no setting changes.
   */
  configure(options: PoolOptions): Required<PoolOptions>;
  /**
   * Stops every queued and running task, as an abort does; they reject with
   * code `ERR_TOLVANE_POOL_CLOSED` (one that finished first resolves).
   * Resolves once all of them have settled, their secrets wiped. The pool
   * stays usable for later tasks.
   */
  close(): Promise<void>;
}

/** The shared default pool. */
export const promises: VaultPool;

/**
 * Makes a separate pool, for example to give one part of an application its
 * own threads and memory budget.
 * @throws {RangeError} code `ERR_OUT_OF_RANGE` if `threads` is not an
 *   integer from 1 to 4096, or `memory` not one from 1 to
 *   `Number.MAX_SAFE_INTEGER`.
 */
export function createPool(options?: PoolOptions): VaultPool;
