#include <utility>

#include "keystore/keystore.h"
#include "keystore/open.h"
#include "keystore/v3_box.h"
#include "operations/keystore_v3.h"

namespace tolvane {

Result<std::string> export_keystore_v3(SecretText document, SecretText password, V3Kdf kdf,
                                       SecretText export_password, DerivationMonitor* monitor) {
  Result<Keystore> read = keystore_from_json(document.view());
  if (!read) return fail("invalid keystore json: " + read.error());
  DerivationStage opening(monitor, 0, 2);
  DerivationStage sealing(monitor, 1, 2);
  Result<SecretBytes> opened = open_keystore(read.value(), password.view(), &opening);
  if (!opened) return std::move(opened).take_failure();
  const SecretBytes& key = opened.value();
  // Any length opens; only a private key's can be written as a v3 file.
  if (key.size() != kV3PrivateKeyLength) {
    return fail("invalid private key: expected 32 bytes, got " + std::to_string(key.size()));
  }
  return seal_v3_keystore(key.bytes().first<kV3PrivateKeyLength>(), export_password.view(), kdf,
                          &sealing);
}

std::optional<V3Kdf> v3_kdf_named(std::string_view name) {
  if (name == "scrypt") return V3Kdf::kScrypt;
  if (name == "pbkdf2") return V3Kdf::kPbkdf2;
  return std::nullopt;
}

}  // namespace tolvane
