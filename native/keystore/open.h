// Opening the sealed private key of a keystore record.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "keystore/keystore.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// Derives the record's key from the UTF-8 bytes of `password` and opens its
// AES-256-GCM box. Returns the sealed bytes, locked, or the first failure in
// this order:
//   "invalid salt: " + the hex failure            (kdfparams.salt)
//   "invalid scrypt params: invalid scrypt parameters"
//                                    (scrypt_params_valid, with N the power of
//                                     two that n rounds down to; n = 0 fails)
//   "invalid scrypt params: cost exceeds the supported limit"
//                                                 (scrypt_within_limits)
//   scrypt's own failure                          (out of memory, or aborted
//                                                  by `monitor`)
//   "invalid iv: ", "invalid tag: ", "invalid ciphertext: " + the hex failure
//   "cipher init failed: Invalid Length"          (dklen other than 32)
//   "invalid iv: expected 12 bytes, got N"
//   "decrypt failed: authentication failed"       (a wrong password, or any
//                                                  change to the sealed bytes)
// The key is derived before the iv, tag and ciphertext are decoded. Only the
// joined ciphertext and tag count: their last 16 bytes are the tag, wherever
// the record splits them. Other fields (version, cipher, kdf, id, address) are
// not looked at. Draws no random bytes; the only secret allocations are the
// derived key and the buffer that becomes the result, and no plaintext byte
// exists unless the tag matched.
// `monitor` (may be null) watches the derivation (crypto/scrypt.h).
Result<SecretBytes> open_keystore(const Keystore& record, std::string_view password,
                                  DerivationMonitor* monitor = nullptr);

// Returns the bytes of working memory that open_keystore maps to derive the
// record's key (crypto/scrypt.h: scrypt_working_memory), or 0 when its
// parameters are refused, so that it fails before deriving. At least what it
// maps: a record whose salt is refused first is counted as if it derived.
// Reads nothing secret.
uint64_t open_keystore_memory(const Keystore& record);

}  // namespace tolvane
