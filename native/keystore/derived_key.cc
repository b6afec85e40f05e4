#include "keystore/derived_key.h"

#include <utility>

#include "base/bytes.h"
#include "crypto/scrypt.h"
#include "platform/wipe.h"

namespace tolvane {

Result<SecretBytes> derive_key(std::string_view password, std::span<const uint8_t> salt,
                               unsigned log2_n, uint32_t r, uint32_t p, std::span<uint8_t> working,
                               DerivationMonitor* monitor) {
  if (Status derivation = scrypt(as_bytes(password), salt, log2_n, r, p, working, monitor);
      !derivation) {
    // scrypt writes nothing on failure; wiped all the same, as every buffer
    // meant for a key is.
    secure_wipe(working.data(), working.size());
    return std::move(derivation).take_failure();
  }
  return SecretBytes::copy_of(working);  // wipes `working`
}

}  // namespace tolvane
