// The wallet operations: making, opening and reading keystore documents,
// the four functions of tolvane_vault.node beside hardenProcess
// (operations/harden_process.h). Each takes its argument texts by value (it
// owns them from here on, and they are wiped when it returns) and returns its
// result text or one failure message. None of them calls into the JavaScript
// host; the boundary does that. Those that derive a key take a `monitor`
// (may be null) that watches the derivation and may stop it
// (crypto/derivation_monitor.h); a stopped one fails with
// "scrypt failed: aborted", having wiped every secret it held.
#pragma once

#include <string>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "secrets/secret_text.h"

namespace tolvane {

// Draws a new private key (32 random bytes) and seals it under `password`.
// Returns the keystore document text, or a failure of sealing
// (keystore/seal.h). Random draws: the key, then sealing's.
Result<std::string> create_wallet(SecretText password, DerivationMonitor* monitor = nullptr);

// Seals the private key given as hexadecimal text under `password`.
// Returns the keystore document text, or the failure of reading the key text
// (operations/key_text.h) or of sealing (keystore/seal.h). A key text that
// is refused costs no random byte.
Result<std::string> import_wallet(SecretText key_text, SecretText password,
                                  DerivationMonitor* monitor = nullptr);

// Opens a keystore document with `password`.
// Returns "0x" and the lowercase hexadecimal digits of the sealed bytes, in a
// text that is wiped when it is released; or "invalid keystore json: " and
// the reader's failure (keystore/keystore.h), or the failure of opening
// (keystore/open.h). Draws no random bytes.
Result<SecretText> decrypt_wallet(SecretText document, SecretText password,
                                  DerivationMonitor* monitor = nullptr);

// Returns the `address` member of a keystore document as stored, or
// "invalid keystore json: " and the reader's failure. Derives nothing.
Result<std::string> get_wallet_address(SecretText document);

}  // namespace tolvane
