/*
 * Turns a document text, or one already read, into its key and stored address. The text form only
 * reads and hands over to the other, so both share one opening and one length check.
 */
#include "operations/opened_key.h"

#include <utility>

#include "keystore/keystore.h"
#include "keystore/open.h"
#include "keystore/seal.h"

namespace tolvane {

Result<OpenedKey> open_private_key(std::string_view document, std::string_view password,
                                   DerivationMonitor* monitor) {
  Result<Keystore> read = keystore_from_json(document);
  if (!read) return fail("invalid keystore json: " + read.error());
  return open_private_key(std::move(read).value(), password, monitor);
}

Result<OpenedKey> open_private_key(Keystore read, std::string_view password,
                                   DerivationMonitor* monitor) {
  Result<SecretBytes> opened = open_keystore(read, password, monitor);
  if (!opened) return std::move(opened).take_failure();
  // Any length opens; only a private key's can be used as one.
  if (opened.value().size() != kPrivateKeyLength) {
    return fail("invalid private key: expected 32 bytes, got " +
                std::to_string(opened.value().size()));
  }
  // open_keystore has finished with `read`, which this function owns, so the address can be moved
  // out here but no earlier.
  return OpenedKey{std::move(opened).value(), std::move(read.address)};
}

}  // namespace tolvane
