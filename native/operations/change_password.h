// Sealing a document's key under a new password, without the key ever
// becoming text. Takes its argument texts by value (it owns them, and they are
// wiped when it returns) and returns its result or one failure message, with
// a `monitor` as the wallet operations take (operations/wallet.h).
#pragma once

#include <string>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "secrets/secret_text.h"

namespace tolvane {

// Opens `document` with `old_password` exactly as decrypt_wallet does (the
// same failures, in the same order), then seals the same key bytes under
// `new_password` as create_wallet seals a new key: a fresh salt, nonce and id.
// Returns the new keystore document text, or the first failure:
//   "invalid keystore json: " + the reader's failure
//   a failure of opening (keystore/open.h)
//   "invalid private key: expected 32 bytes, got N"  (the document seals
//                                                    something else)
//   a failure of sealing (keystore/seal.h)
// The key bytes exist only in locked memory; no hexadecimal text of them is
// ever made. The new sealing key is derived on a second thread while the
// document is opened (operations/sealing_key_ahead.h), so the two
// derivations take about the time of one, for twice the memory. Random
// draws: sealing's salt on that thread once the document has been read (a
// failed open discards it), then the nonce and id after the open. `monitor`
// sees the mean of the two derivations' fractions.
Result<std::string> change_password(SecretText document, SecretText old_password,
                                    SecretText new_password, DerivationMonitor* monitor = nullptr);

}  // namespace tolvane
