#include "keystore/seal.h"

#include <array>
#include <utility>

#include "crypto/address.h"
#include "crypto/aes256_gcm.h"
#include "crypto/hex.h"
#include "crypto/scrypt.h"
#include "crypto/secp256k1_key.h"
#include "crypto/uuid.h"
#include "keystore/derived_key.h"
#include "keystore/keystore.h"
#include "platform/random.h"

namespace tolvane {

// Sealing always succeeds past the key check but for scrypt running out of
// memory: the fixed parameters pass every rule that opening applies, and the
// key, nonce and plaintext lengths are the cipher's.
static_assert(scrypt_params_valid(kSealLog2N, kSealR, kSealP, kSealKeyLength));
static_assert(scrypt_within_limits(kSealLog2N, kSealR, kSealP));
static_assert(kSealKeyLength == kAes256GcmKeyLength);
static_assert(kPrivateKeyLength <= kAes256GcmMaxPlaintext);

Result<SealingKey> derive_sealing_key(std::string_view password,
                                      std::span<uint8_t, kSealKeyLength> working,
                                      DerivationMonitor* monitor) {
  std::array<uint8_t, 32> salt{};
  random_bytes(salt);
  Result<SecretBytes> derived =
      derive_key(password, salt, kSealLog2N, kSealR, kSealP, working, monitor);
  if (!derived) return std::move(derived).take_failure();
  return SealingKey{salt, std::move(derived).value()};
}

Result<std::string> seal_with_key(std::span<const uint8_t, kPrivateKeyLength> private_key,
                                  const SealingKey& sealing_key) {
  // Computing the public key is the key check: it fails exactly for a scalar
  // outside 1..n-1. The wrapper clears the stack that libsecp256k1 leaves
  // the scalar on, so no copy of it outlives the call.
  std::array<uint8_t, 65> public_key{};
  if (!secp256k1_public_key(private_key.data(), public_key.data())) {
    return fail("invalid private key: signature error");
  }
  std::string address = address_from_public_key(public_key.data());

  std::array<uint8_t, kAes256GcmNonceLength> nonce{};
  random_bytes(nonce);

  // Ciphertext followed by the tag. The cipher reads the key from its locked
  // buffer and writes only ciphertext here, so this ordinary buffer never
  // holds a byte of the key.
  std::array<uint8_t, kPrivateKeyLength + kAes256GcmTagLength> sealed{};
  const std::span<uint8_t, kPrivateKeyLength> ciphertext(sealed.data(), kPrivateKeyLength);
  const std::span<uint8_t, kAes256GcmTagLength> tag(sealed.data() + kPrivateKeyLength,
                                                    kAes256GcmTagLength);
  // Equal lengths within the cipher's limit (asserted above): cannot fail.
  (void)aes256_gcm_seal(sealing_key.derived.data(), nonce.data(), private_key, ciphertext,
                        tag.data());

  Keystore keystore;
  keystore.version = kSealVersion;
  keystore.id = uuid_v4();
  keystore.address = std::move(address);
  keystore.crypto.cipher = "aes-256-gcm";
  keystore.crypto.ciphertext = hex_string(ciphertext);
  keystore.crypto.cipherparams.iv = hex_string(nonce);
  keystore.crypto.cipherparams.tag = hex_string(tag);
  keystore.crypto.kdf = "scrypt";
  keystore.crypto.kdfparams.n = uint32_t{1} << kSealLog2N;
  keystore.crypto.kdfparams.r = kSealR;
  keystore.crypto.kdfparams.p = kSealP;
  keystore.crypto.kdfparams.dklen = kSealKeyLength;
  keystore.crypto.kdfparams.salt = hex_string(sealing_key.salt);
  return keystore_to_json(keystore);
}

Result<std::string> encrypt_private_key_to_keystore(
    std::span<const uint8_t, kPrivateKeyLength> private_key, std::string_view password,
    DerivationMonitor* monitor) {
  // The key is checked before any random byte is drawn (and checked again,
  // at no cost worth counting, by seal_with_key).
  if (!secp256k1_valid_secret(private_key.data())) {
    return fail("invalid private key: signature error");
  }
  std::array<uint8_t, kSealKeyLength> working{};  // zero again once derived
  Result<SealingKey> sealing_key = derive_sealing_key(password, working, monitor);
  if (!sealing_key) return std::move(sealing_key).take_failure();
  return seal_with_key(private_key, sealing_key.value());
}

}  // namespace tolvane
