#include "operations/change_password.h"

#include "keystore/seal.h"
#include "operations/opened_key.h"

namespace tolvane {

Result<std::string> change_password(SecretText document, SecretText old_password,
                                    SecretText new_password, DerivationMonitor* monitor) {
  DerivationStage opening(monitor, 0, 2);
  DerivationStage sealing(monitor, 1, 2);
  Result<OpenedKey> opened = open_private_key(document.view(), old_password.view(), &opening);
  if (!opened) return std::move(opened).take_failure();
  const SecretBytes& key = opened.value().key;
  return encrypt_private_key_to_keystore(key.bytes().first<kPrivateKeyLength>(),
                                         new_password.view(), &sealing);
}

}  // namespace tolvane
