#include "operations/change_password.h"

#include <utility>

#include "keystore/keystore.h"
#include "keystore/seal.h"
#include "operations/opened_key.h"
#include "operations/sealing_key_ahead.h"

namespace tolvane {

Result<std::string> change_password(SecretText document, SecretText old_password,
                                    SecretText new_password, DerivationMonitor* monitor) {
  Result<Keystore> read = keystore_from_json(document.view());
  if (!read) return fail("invalid keystore json: " + read.error());
  // The new sealing key needs nothing of the document: it is derived on a
  // second thread while the document is opened, and a failure below stops it.
  SealingKeyAhead ahead(new_password.view());
  Result<OpenedKey> opened =
      open_private_key(std::move(read).value(), old_password.view(), ahead.alongside(monitor));
  if (!opened) return std::move(opened).take_failure();
  const SecretBytes& key = opened.value().key;
  Result<SealingKey> sealing_key = ahead.take(monitor);
  if (!sealing_key) return std::move(sealing_key).take_failure();
  return seal_with_key(key.bytes().first<kPrivateKeyLength>(), sealing_key.value());
}

}  // namespace tolvane
