/*
 * Turns a private key into v3 keystore text in two steps: a password and a fresh salt give a
 * sealing key, which then encrypts the private key and authenticates the ciphertext. The results
 * are gathered as hex in V3Fields and handed to the JSON writer. seal_v3_keystore runs both steps
 * in a row; a V3SealingKey is all that passes between them, so they can also run apart.
 */
#include "keystore/v3/seal.h"

#include <array>
#include <utility>

#include "crypto/address.h"
#include "crypto/aes128_ctr.h"
#include "crypto/hex.h"
#include "crypto/scrypt.h"
#include "crypto/secp256k1_key.h"
#include "crypto/uuid.h"
#include "keystore/v3/derived_key.h"
#include "keystore/v3/mac.h"
#include "platform/random.h"

namespace tolvane {

// The parameters are constants, so an edit that breaks a limit stops the build instead of failing
// on a user's password.
static_assert(scrypt_params_valid(kV3SealLog2N, kV3SealR, kV3SealP, kV3DerivedKeyLength));
static_assert(scrypt_within_limits(kV3SealLog2N, kV3SealR, kV3SealP));
static_assert(kV3SealPbkdf2Iterations <= kV3MaxPbkdf2Iterations);

Result<V3SealingKey> derive_v3_sealing_key(std::string_view password, V3Kdf kdf,
                                           DerivationMonitor* monitor) {
  V3Derivation derivation{kdf,
                          kV3SealLog2N,
                          kV3SealR,
                          kV3SealP,
                          kV3SealPbkdf2Iterations,
                          std::vector<uint8_t>(kV3SaltLength)};
  // Drawn into the derivation itself, so the salt the key is derived from is the one later written
  // to the file.
  random_bytes(derivation.salt);
  Result<SecretBytes> derived = derive_v3_key(password, derivation, monitor);
  if (!derived) return std::move(derived).take_failure();
  return V3SealingKey{std::move(derivation), std::move(derived).value()};
}

Result<std::string> seal_v3_with_key(std::span<const uint8_t, kV3PrivateKeyLength> private_key,
                                     const V3SealingKey& key) {
  // Computing the public key is the key check; the wrapper clears the stack
  // that the library leaves the scalar on.
  std::array<uint8_t, 65> public_key{};
  if (!secp256k1_public_key(private_key.data(), public_key.data())) {
    return fail("invalid private key: signature error");
  }
  const std::string address = address_from_public_key(public_key.data());

  std::array<uint8_t, kV3IvLength> iv{};
  // Drawn afresh on each call: in CTR mode, a repeated iv under the same key would repeat the
  // keystream.
  random_bytes(iv);
  // The cipher writes only ciphertext here: an ordinary buffer.
  std::array<uint8_t, kV3PrivateKeyLength> ciphertext{};
  aes128_ctr_xor(key.derived.data(), iv.data(), private_key, ciphertext);
  std::array<uint8_t, kV3MacLength> mac{};
  // The MAC covers the ciphertext, so it has to follow the encryption.
  v3_mac(key.derived, ciphertext, mac.data());

  V3Fields fields;
  fields.address = address.substr(2);
  fields.id = uuid_v4();
  fields.ciphertext = hex_string(ciphertext);
  fields.iv = hex_string(iv);
  fields.kdf = key.derivation.kdf;
  // The file records N itself, not its logarithm: 18 gives 1 << 18 = 262144.
  fields.scrypt_n = uint32_t{1} << key.derivation.log2_n;
  fields.scrypt_r = key.derivation.r;
  fields.scrypt_p = key.derivation.p;
  fields.pbkdf2_iterations = key.derivation.iterations;
  fields.dklen = kV3DerivedKeyLength;
  fields.salt = hex_string(key.derivation.salt);
  fields.mac = hex_string(mac);
  return v3_keystore_to_json(fields);
}

Result<std::string> seal_v3_keystore(std::span<const uint8_t, kV3PrivateKeyLength> private_key,
                                     std::string_view password, V3Kdf kdf,
                                     DerivationMonitor* monitor) {
  // The key is checked before any random byte is drawn (and again, cheaply,
  // when it is sealed).
  std::array<uint8_t, 65> public_key{};
  if (!secp256k1_public_key(private_key.data(), public_key.data())) {
    return fail("invalid private key: signature error");
  }
  Result<V3SealingKey> key = derive_v3_sealing_key(password, kdf, monitor);
  if (!key) return std::move(key).take_failure();
  return seal_v3_with_key(private_key, key.value());
}

uint64_t seal_v3_keystore_memory(V3Kdf kdf) {
  // With N = 262144 and r = 8, scrypt's main table alone takes 128 * 8 * 262144 = 268435456 bytes
  // (256 MiB).
  return kdf == V3Kdf::kScrypt ? scrypt_working_memory(kV3SealLog2N, kV3SealR, kV3SealP) : 0;
}

}  // namespace tolvane
