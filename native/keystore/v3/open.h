// Opening a standard (v3) keystore file: its MAC checked, then its key
// decrypted with AES-128-CTR.
#pragma once

#include <string_view>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "keystore/v3/file.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// Derives the file's key and compares Keccak-256(key bytes 16..31 ||
// ciphertext) with its MAC in constant time; only if they match is the
// ciphertext decrypted, under key bytes 0..15, straight into locked memory.
// Returns the 32 sealed bytes (not yet checked to be a private key), or the
// derivation's failure, or "decrypt failed: authentication failed" (a wrong
// password, or any change to the file's ciphertext, MAC or parameters).
// Draws no random bytes.
Result<SecretBytes> open_v3_keystore(const V3Keystore& record, std::string_view password,
                                     DerivationMonitor* monitor = nullptr);

}  // namespace tolvane
