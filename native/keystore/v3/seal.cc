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

static_assert(scrypt_params_valid(kV3SealLog2N, kV3SealR, kV3SealP, kV3DerivedKeyLength));
static_assert(scrypt_within_limits(kV3SealLog2N, kV3SealR, kV3SealP));
static_assert(kV3SealPbkdf2Iterations <= kV3MaxPbkdf2Iterations);

Result<std::string> seal_v3_keystore(std::span<const uint8_t, kV3PrivateKeyLength> private_key,
                                     std::string_view password, V3Kdf kdf,
                                     DerivationMonitor* monitor) {
  // Computing the public key is the key check; the wrapper clears the stack
  // that the library leaves the scalar on.
  std::array<uint8_t, 65> public_key{};
  if (!secp256k1_public_key(private_key.data(), public_key.data())) {
    return fail("invalid private key: signature error");
  }
  const std::string address = address_from_public_key(public_key.data());

  V3Derivation derivation{kdf,
                          kV3SealLog2N,
                          kV3SealR,
                          kV3SealP,
                          kV3SealPbkdf2Iterations,
                          std::vector<uint8_t>(kV3SaltLength)};
  random_bytes(derivation.salt);
  Result<SecretBytes> derived = derive_v3_key(password, derivation, monitor);
  if (!derived) return std::move(derived).take_failure();

  std::array<uint8_t, kV3IvLength> iv{};
  random_bytes(iv);
  // The cipher writes only ciphertext here: an ordinary buffer.
  std::array<uint8_t, kV3PrivateKeyLength> ciphertext{};
  aes128_ctr_xor(derived.value().data(), iv.data(), private_key, ciphertext);
  std::array<uint8_t, kV3MacLength> mac{};
  v3_mac(derived.value(), ciphertext, mac.data());

  V3Fields fields;
  fields.address = address.substr(2);
  fields.id = uuid_v4();
  fields.ciphertext = hex_string(ciphertext);
  fields.iv = hex_string(iv);
  fields.kdf = kdf;
  fields.scrypt_n = uint32_t{1} << kV3SealLog2N;
  fields.scrypt_r = kV3SealR;
  fields.scrypt_p = kV3SealP;
  fields.pbkdf2_iterations = kV3SealPbkdf2Iterations;
  fields.dklen = kV3DerivedKeyLength;
  fields.salt = hex_string(derivation.salt);
  fields.mac = hex_string(mac);
  return v3_keystore_to_json(fields);
}

uint64_t seal_v3_keystore_memory(V3Kdf kdf) {
  return kdf == V3Kdf::kScrypt ? scrypt_working_memory(kV3SealLog2N, kV3SealR, kV3SealP) : 0;
}

}  // namespace tolvane
