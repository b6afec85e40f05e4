#include <utility>

#include "keystore/v3/seal.h"
#include "operations/opened_key.h"
#include "operations/v3_transfer.h"

namespace tolvane {

Result<std::string> export_keystore_v3(SecretText document, SecretText password, V3Kdf kdf,
                                       SecretText export_password, DerivationMonitor* monitor) {
  DerivationStage opening(monitor, 0, 2);
  DerivationStage sealing(monitor, 1, 2);
  Result<OpenedKey> opened = open_private_key(document.view(), password.view(), &opening);
  if (!opened) return std::move(opened).take_failure();
  const SecretBytes& key = opened.value().key;
  return seal_v3_keystore(key.bytes().first<kV3PrivateKeyLength>(), export_password.view(), kdf,
                          &sealing);
}

std::optional<V3Kdf> v3_kdf_named(std::string_view name) {
  if (name == "scrypt") return V3Kdf::kScrypt;
  if (name == "pbkdf2") return V3Kdf::kPbkdf2;
  return std::nullopt;
}

}  // namespace tolvane
