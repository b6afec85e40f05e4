// Sealing a private key as a standard (v3) keystore file: a fresh
// derivation, AES-128-CTR and the MAC.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "keystore/v3/file.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// Seals `private_key` under the UTF-8 bytes of `password` as a v3 file:
// scrypt N = 2^18, r = 8, p = 1, or PBKDF2-HMAC-SHA-256 with c = 262144,
// dklen 32 either way; AES-128-CTR; the MAC. Returns the file text
// (keystore/v3/file.h) or one of
//   "invalid private key: signature error"  (checked before any random byte)
//   the derivation's failure (keystore/v3/derived_key.h).
// Random draws, in this order: salt (32), iv (16), id (16). The key is read
// in place; the derived key lives in locked memory only.
Result<std::string> seal_v3_keystore(std::span<const uint8_t, kV3PrivateKeyLength> private_key,
                                     std::string_view password, V3Kdf kdf,
                                     DerivationMonitor* monitor = nullptr);

// The two halves of seal_v3_keystore, for a caller that derives the file's
// key before it has the private key (while it opens a document): the key
// derived from a fresh salt, then the sealing.

// A v3 sealing key: the derivation as the file will record it (its salt
// included) and the key derived from it.
struct V3SealingKey {
  V3Derivation derivation;
  SecretBytes derived;  // kV3DerivedKeyLength bytes, locked
};

// Draws the salt (32 random bytes) and derives the file's key from the UTF-8
// bytes of `password` with `kdf` and the parameters below, or fails with the
// derivation's failure (keystore/v3/derived_key.h; `monitor` may be null).
Result<V3SealingKey> derive_v3_sealing_key(std::string_view password, V3Kdf kdf,
                                           DerivationMonitor* monitor = nullptr);

// Seals `private_key` under a key from derive_v3_sealing_key. Returns the file
// text, or "invalid private key: signature error". Random draws: iv (16),
// id (16).
Result<std::string> seal_v3_with_key(std::span<const uint8_t, kV3PrivateKeyLength> private_key,
                                     const V3SealingKey& key);

// The derivation parameters that seal_v3_keystore writes.
inline constexpr unsigned kV3SealLog2N = 18;
inline constexpr uint32_t kV3SealR = 8;
inline constexpr uint32_t kV3SealP = 1;
inline constexpr uint32_t kV3SealPbkdf2Iterations = 262144;

// Returns the bytes of working memory that seal_v3_keystore maps with `kdf`:
// scrypt's at the parameters above, or 0 for PBKDF2.
uint64_t seal_v3_keystore_memory(V3Kdf kdf);

}  // namespace tolvane
