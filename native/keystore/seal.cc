#include "keystore/seal.h"

#include <array>

#include "crypto/address.h"
#include "crypto/aes256_gcm.h"
#include "crypto/hex.h"
#include "crypto/random.h"
#include "crypto/scrypt.h"
#include "crypto/secp256k1_key.h"
#include "crypto/uuid.h"
#include "crypto/wipe.h"
#include "keystore/keystore.h"
#include "secrets/secret_bytes.h"

namespace tolvane {
namespace {

std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

Result<std::string> encrypt_private_key_to_keystore(std::span<const uint8_t, 32> private_key,
                                                    std::string_view password) {
  // The key is validated and used in place; the wrappers clear the stack that
  // libsecp256k1 leaves the scalar on, so no copy of it outlives them.
  if (!secp256k1_valid_secret(private_key.data())) {
    return fail("invalid private key: signature error");
  }
  std::array<uint8_t, 65> public_key{};
  if (!secp256k1_public_key(private_key.data(), public_key.data())) {
    return fail("invalid private key: signature error");
  }
  std::string address = address_from_public_key(public_key.data());

  std::array<uint8_t, 32> salt{};
  random_bytes(salt);

  if (!scrypt_params_valid(kSealLog2N, kSealR, kSealP, kSealKeyLength)) {
    return fail("scrypt params error: invalid scrypt parameters");
  }
  std::array<uint8_t, kSealKeyLength> derived{};
  if (Status derivation = scrypt(as_bytes(password), salt, kSealLog2N, kSealR, kSealP, derived);
      !derivation) {
    secure_wipe(derived.data(), derived.size());
    return std::move(derivation).take_failure();
  }
  const SecretBytes derived_key = SecretBytes::copy_of(derived);  // wipes `derived`

  std::array<uint8_t, 12> nonce{};
  random_bytes(nonce);

  if (derived_key.size() != 32) return fail("cipher init failed: Invalid Length");
  // Ciphertext followed by the tag. The cipher reads the key from its locked
  // buffer and writes only ciphertext here, so this ordinary buffer never
  // holds a byte of the key.
  std::array<uint8_t, 32 + 16> sealed{};
  const std::span<uint8_t> ciphertext(sealed.data(), private_key.size());
  if (!aes256_gcm_seal(derived_key.data(), nonce.data(), private_key, ciphertext,
                       sealed.data() + ciphertext.size())) {
    return fail("encrypt failed: encryption failed");
  }
  const std::span<const uint8_t> tag(sealed.data() + ciphertext.size(), 16);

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
  keystore.crypto.kdfparams.salt = hex_string(salt);
  return keystore_to_json(keystore);
}

}  // namespace tolvane
