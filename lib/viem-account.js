'use strict';
// toVaultAccount: a viem LocalAccount over an unlocked Signer of this package,
// made with viem's own toAccount. viem does all the hashing (serializers,
// EIP-191, EIP-712, EIP-7702 authorization hashes) exactly as its
// privateKeyToAccount does; only the 32-byte digest goes to native code,
// where the key is. The methods follow privateKeyToAccount's step for step,
// so the results are byte for byte its own for the same key.
//
// Built from the viem modules it is given, so that each entry uses the
// build of viem (CommonJS or ES module) that matches it. `pool` is the
// package's default pool, which the entry passes in.
const { codedError, received } = require('./arguments');
const { isSigner, lockedError } = require('./signer');

function vaultAccountFunctions({ viem, accounts, utils }, pool) {
  const { getAddress, hashMessage, hashTypedData, keccak256, parseSignature, serializeTransaction } = viem;
  const { toAccount } = accounts;
  const { hashAuthorization } = utils;

  function toVaultAccount(signer) {
    if (!isSigner(signer)) {
      throw codedError(
        TypeError,
        'ERR_INVALID_ARG_TYPE',
        `The "signer" argument must be a Signer that unlockWallet returned. ${received(signer)}`,
      );
    }
    // Checked first by every method, so that a locked signer is reported as
    // locked rather than by whatever viem would have refused first.
    const sign = (hash) => {
      if (signer.locked) throw lockedError();
      return signer.signDigest(hash);
    };
    const account = toAccount({
      // Folded first: the stored address passed unlocking in any case of its digits.
      address: getAddress(signer.address.toLowerCase()),
      async sign({ hash }) {
        return sign(hash);
      },
      async signMessage({ message }) {
        if (signer.locked) throw lockedError();
        return sign(hashMessage(message));
      },
      async signTypedData(typedData) {
        if (signer.locked) throw lockedError();
        return sign(hashTypedData(typedData));
      },
      async signTransaction(transaction, { serializer = serializeTransaction } = {}) {
        if (signer.locked) throw lockedError();
        const unsigned = { ...transaction, r: undefined, s: undefined, v: undefined, yParity: undefined };
        // A blob transaction is signed without its sidecars, as viem signs it.
        const signable = transaction.type === 'eip4844' || transaction.blobs !== undefined ||
          transaction.sidecars !== undefined
          ? { ...unsigned, sidecars: false }
          : unsigned;
        const signature = parseSignature(sign(keccak256(await serializer(signable))));
        return serializer(transaction, signature);
      },
      async signAuthorization(authorization) {
        if (signer.locked) throw lockedError();
        const { chainId, nonce } = authorization;
        const address = authorization.contractAddress ?? authorization.address;
        const signature = parseSignature(sign(hashAuthorization({ address, chainId, nonce })));
        return { address, chainId, nonce, ...signature };
      },
    });
    return { ...account, publicKey: signer.publicKey };
  }

  // Unlocks a keystore document on the native threads of the default pool
  // (promises.unlockWallet, with its options) and makes its account.
  async function unlockVaultAccount(keystoreJson, password, options) {
    return toVaultAccount(await pool.unlockWallet(keystoreJson, password, options));
  }

  return { toVaultAccount, unlockVaultAccount };
}

module.exports = { vaultAccountFunctions };
