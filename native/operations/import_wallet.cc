#include "operations/key_text.h"
#include "operations/operations.h"
#include "vault/seal.h"

namespace tolvane {

Result<std::string> import_wallet(std::string key_text, std::string password) {
  Result<std::string> document = [&]() -> Result<std::string> {
    Result<SecretBytes> key = decode_private_key_text(key_text);
    if (!key) return std::move(key).take_failure();
    return encrypt_private_key_to_keystore(key.value().bytes().first<32>(), password);
  }();  // the key bytes are released here, before the password and the key text
  return document;
}

}  // namespace tolvane
