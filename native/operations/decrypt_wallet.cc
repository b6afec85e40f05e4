#include "crypto/hex.h"  // the result is the key's hex text, an output of this operation
#include "keystore/keystore.h"
#include "keystore/open.h"
#include "operations/wallet.h"

namespace tolvane {

Result<SecretText> decrypt_wallet(SecretText document, SecretText password,
                                  DerivationMonitor* monitor) {
  Result<Keystore> read = keystore_from_json(document.view());
  if (!read) return fail("invalid keystore json: " + read.error());
  Result<SecretBytes> opened = open_keystore(read.value(), password.view(), monitor);
  if (!opened) return std::move(opened).take_failure();
  const SecretBytes& plaintext = opened.value();

  // Made at its final size, so no growth leaves a copy of the digits behind.
  SecretText result(2 + 2 * plaintext.size());
  result.data()[0] = '0';
  result.data()[1] = 'x';
  hex_write(plaintext.bytes(), result.data() + 2);
  return result;
}

}  // namespace tolvane
