#include <utility>

#include "crypto/secp256k1_key.h"
#include "keystore/keystore.h"
#include "keystore/v3/seal.h"
#include "operations/opened_key.h"
#include "operations/sealing_key_ahead.h"
#include "operations/v3_transfer.h"

namespace tolvane {

Result<std::string> export_keystore_v3(SecretText document, SecretText password, V3Kdf kdf,
                                       SecretText export_password, DerivationMonitor* monitor) {
  Result<Keystore> read = keystore_from_json(document.view());
  if (!read) return fail("invalid keystore json: " + read.error());
  // The file's key needs nothing of the document: it is derived on a second
  // thread while the document is opened, and a failure below stops it.
  KeyAhead<V3FileSealingKey> ahead(export_password.view(), V3FileSealingKey{kdf});
  Result<OpenedKey> opened =
      open_private_key(std::move(read).value(), password.view(), ahead.alongside(monitor));
  if (!opened) return std::move(opened).take_failure();
  const SecretBytes& key = opened.value().key;
  // The key check comes before the derivation's outcome, as when sealing
  // derives after it.
  if (!secp256k1_valid_secret(key.data())) return fail("invalid private key: signature error");
  Result<V3SealingKey> file_key = ahead.take(monitor);
  if (!file_key) return std::move(file_key).take_failure();
  return seal_v3_with_key(key.bytes().first<kV3PrivateKeyLength>(), file_key.value());
}

std::optional<V3Kdf> v3_kdf_named(std::string_view name) {
  if (name == "scrypt") return V3Kdf::kScrypt;
  if (name == "pbkdf2") return V3Kdf::kPbkdf2;
  return std::nullopt;
}

}  // namespace tolvane
