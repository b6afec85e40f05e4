'use strict';
// VaultSigner: a Signer of ethers v6 over an unlocked Signer of this package.
// ethers does all the hashing (transaction serialization, EIP-191 and EIP-712
// encoding, EIP-7702 authorization hashes) exactly as its own Wallet does;
// only the 32-byte digest goes to native code, where the key is. The methods
// follow ethers' BaseWallet step for step, so the results are byte for byte
// the Wallet's for the same key.
//
// Built from the ethers module it is given, so that the CommonJS entry uses
// ethers' CommonJS build and the ES-module entry its ES-module build: a
// VaultSigner is then a Signer of the same ethers the app imports. `pool` is
// the package's default pool, which the entry passes in.
const { codedError, received } = require('./arguments');
const { isSigner, lockedError } = require('./signer');

function vaultSignerClass(ethers, pool) {
  const {
    AbstractSigner, Signature, Transaction, TypedDataEncoder, assert, assertArgument, copyRequest,
    defineProperties, getAddress, getBigInt, hashAuthorization, hashMessage, resolveAddress, resolveProperties,
  } = ethers;

  class VaultSigner extends AbstractSigner {
    #signer;

    constructor(signer, provider) {
      if (!isSigner(signer)) {
        throw codedError(
          TypeError,
          'ERR_INVALID_ARG_TYPE',
          `The "signer" argument must be a Signer that unlockWallet returned. ${received(signer)}`,
        );
      }
      super(provider);
      this.#signer = signer;
      // The stored address passed unlocking in any case of its digits, so a
      // casing that is no valid checksum is folded before it is checksummed.
      defineProperties(this, { address: getAddress(signer.address.toLowerCase()) });
    }

    // Unlocks a keystore document on the native threads of the default pool
    // and wraps its Signer; `provider` is the one option that is not
    // promises.unlockWallet's own.
    static async unlock(keystoreJson, password, options) {
      if (options === undefined || options === null || typeof options !== 'object') {
        return new VaultSigner(await pool.unlockWallet(keystoreJson, password, options));
      }
      const { provider, ...unlockOptions } = options;
      return new VaultSigner(await pool.unlockWallet(keystoreJson, password, unlockOptions), provider);
    }

    get locked() {
      return this.#signer.locked;
    }

    get publicKey() {
      return this.#signer.publicKey;
    }

    lock() {
      this.#signer.lock();
    }

    // Checked first by every method that signs, so that a locked signer is
    // reported as locked rather than by whatever the provider or ethers
    // would have refused first.
    #unlocked() {
      if (this.#signer.locked) throw lockedError();
    }

    #sign(digest) {
      return this.#signer.signDigest(digest);
    }

    async getAddress() {
      return this.address;
    }

    connect(provider) {
      return new VaultSigner(this.#signer, provider);
    }

    async sendTransaction(tx) {
      this.#unlocked();
      return super.sendTransaction(tx);
    }

    async signTransaction(tx) {
      this.#unlocked();
      tx = copyRequest(tx);
      // Any Addressable or ENS name becomes an address.
      const { to, from } = await resolveProperties({
        to: tx.to ? resolveAddress(tx.to, this) : undefined,
        from: tx.from ? resolveAddress(tx.from, this) : undefined,
      });
      if (to != null) tx.to = to;
      if (from != null) tx.from = from;
      if (tx.from != null) {
        assertArgument(getAddress(tx.from) === this.address, 'transaction from address mismatch', 'tx.from', tx.from);
        delete tx.from;
      }
      const transaction = Transaction.from(tx);
      transaction.signature = this.#sign(transaction.unsignedHash);
      return transaction.serialized;
    }

    async signMessage(message) {
      this.#unlocked();
      return this.#sign(hashMessage(message));
    }

    async signTypedData(domain, types, value) {
      this.#unlocked();
      const populated = await TypedDataEncoder.resolveNames(domain, types, value, async (name) => {
        assert(this.provider != null, 'cannot resolve ENS names without a provider', 'UNSUPPORTED_OPERATION', {
          operation: 'resolveName',
          info: { name },
        });
        const address = await this.provider.resolveName(name);
        assert(address != null, 'unconfigured ENS name', 'UNCONFIGURED_NAME', { value: name });
        return address;
      });
      return this.#sign(TypedDataEncoder.hash(populated.domain, types, populated.value));
    }

    async authorize(request) {
      this.#unlocked();
      const named = { ...request, address: await resolveAddress(request.address, this) };
      const auth = await this.populateAuthorization(named);
      assertArgument(typeof auth.address === 'string', 'invalid address for authorizeSync', 'auth.address', auth);
      const signature = Signature.from(this.#sign(hashAuthorization(auth)));
      return {
        address: getAddress(auth.address),
        nonce: getBigInt(auth.nonce || 0),
        chainId: getBigInt(auth.chainId || 0),
        signature,
      };
    }
  }

  return VaultSigner;
}

module.exports = { vaultSignerClass };
