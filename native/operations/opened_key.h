// The first steps of every operation that takes a document's private key
// out of it without making a text of it (a password change, a signer, a v3
// export): read the document and open it exactly as decrypt_wallet does,
// then require what it sealed to be a private key's 32 bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "keystore/keystore.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// A document's sealed key and its `address` member as stored.
struct OpenedKey {
  SecretBytes key;  // kPrivateKeyLength bytes, locked; not yet checked to be a scalar
  std::string address;
};

// Reads `document` and opens it with `password`. Returns the key and the
// address, or the first failure, in decrypt_wallet's order:
//   "invalid keystore json: " + the reader's failure
//   a failure of opening (keystore/open.h), with `monitor` (may be null)
//   "invalid private key: expected 32 bytes, got N"  (it seals something else)
// Draws no random bytes; a failure releases (wipes) what was opened.
Result<OpenedKey> open_private_key(std::string_view document, std::string_view password,
                                   DerivationMonitor* monitor);

// The same for a document already read with keystore_from_json, for a caller
// that starts other work between reading the document and opening it (a
// password change derives its new sealing key meanwhile). The failures are
// those above after the reader's.
Result<OpenedKey> open_private_key(Keystore read, std::string_view password,
                                   DerivationMonitor* monitor);

}  // namespace tolvane
