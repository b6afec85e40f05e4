#include "keystore/v3/derived_key.h"

#include <array>
#include <utility>

#include "base/bytes.h"
#include "crypto/pbkdf2_sha256.h"
#include "crypto/scrypt.h"
#include "keystore/derived_key.h"
#include "platform/wipe.h"

namespace tolvane {

// Both derivations end in PBKDF2 blocks that do not depend on the output
// length, so the first 32 bytes are the same whatever dklen the file names,
// and only they are derived.
Result<SecretBytes> derive_v3_key(std::string_view password, const V3Derivation& derivation,
                                  DerivationMonitor* monitor) {
  std::array<uint8_t, kV3DerivedKeyLength> working{};  // zero again on every way out
  if (derivation.kdf == V3Kdf::kScrypt) {
    return derive_key(password, derivation.salt, derivation.log2_n, derivation.r, derivation.p,
                      working, monitor);
  }
  if (Status derived = pbkdf2_sha256(as_bytes(password), derivation.salt, derivation.iterations,
                                     working, monitor);
      !derived) {
    secure_wipe(working.data(), working.size());
    return std::move(derived).take_failure();
  }
  return SecretBytes::copy_of(working);  // wipes `working`
}

uint64_t derive_v3_key_memory(const V3Derivation& derivation) {
  if (derivation.kdf != V3Kdf::kScrypt) return 0;
  return scrypt_working_memory(derivation.log2_n, derivation.r, derivation.p);
}

}  // namespace tolvane
