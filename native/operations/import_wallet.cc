#include "keystore/seal.h"
#include "operations/key_text.h"
#include "operations/wallet.h"

namespace tolvane {

Result<std::string> import_wallet(SecretText key_text, SecretText password,
                                  DerivationMonitor* monitor) {
  Result<std::string> document = [&]() -> Result<std::string> {
    Result<SecretBytes> key = decode_private_key_text(key_text.view());
    if (!key) return std::move(key).take_failure();
    return encrypt_private_key_to_keystore(key.value().bytes().first<kPrivateKeyLength>(),
                                           password.view(), monitor);
  }();  // the key bytes are released here, before the password and the key text
  return document;
}

}  // namespace tolvane
