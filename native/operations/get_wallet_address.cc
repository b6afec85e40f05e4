/*
 * Returns the address recorded in a keystore document once it parses; needs no password and
 * decrypts nothing.
 */
#include "keystore/keystore.h"
#include "operations/wallet.h"

namespace tolvane {

Result<std::string> get_wallet_address(SecretText document) {
  Result<Keystore> keystore = keystore_from_json(document.view());
  if (!keystore) return fail("invalid keystore json: " + keystore.error());
  return std::move(keystore.value().address);
}

}  // namespace tolvane
