#include "keystore/keystore.h"
#include "keystore/open.h"
#include "keystore/seal.h"
#include "operations/session.h"

namespace tolvane {

Result<std::string> change_password(SecretText document, SecretText old_password,
                                    SecretText new_password, DerivationMonitor* monitor) {
  Result<Keystore> read = keystore_from_json(document.view());
  if (!read) return fail("invalid keystore json: " + read.error());
  DerivationStage opening(monitor, 0, 2);
  DerivationStage sealing(monitor, 1, 2);
  Result<SecretBytes> opened = open_keystore(read.value(), old_password.view(), &opening);
  if (!opened) return std::move(opened).take_failure();
  const SecretBytes& key = opened.value();
  // Any length opens; only a private key's can be sealed again.
  if (key.size() != kPrivateKeyLength) {
    return fail("invalid private key: expected 32 bytes, got " + std::to_string(key.size()));
  }
  return encrypt_private_key_to_keystore(key.bytes().first<kPrivateKeyLength>(),
                                         new_password.view(), &sealing);
}

}  // namespace tolvane
