// Opening and sealing the key box of a standard (v3) keystore file: the
// derivation, the Keccak-256 MAC and AES-128-CTR.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "keystore/keystore_v3.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// Derives the first kV3DerivedKeyLength bytes of the key that `derivation`
// makes from the UTF-8 bytes of `password` (used as they are, with no
// Unicode normalisation) and returns them locked, or the derivation's
// failure: "scrypt failed: out of memory", "scrypt failed: aborted",
// "pbkdf2 failed: aborted" (`monitor`, may be null, stopped it).
Result<SecretBytes> derive_v3_key(std::string_view password, const V3Derivation& derivation,
                                  DerivationMonitor* monitor = nullptr);

// Derives the file's key and compares Keccak-256(key bytes 16..31 ||
// ciphertext) with its MAC in constant time; only if they match is the
// ciphertext decrypted, under key bytes 0..15, straight into locked memory.
// Returns the 32 sealed bytes (not yet checked to be a private key), or the
// derivation's failure, or "decrypt failed: authentication failed" (a wrong
// password, or any change to the file's ciphertext, MAC or parameters).
// Draws no random bytes.
Result<SecretBytes> open_v3_keystore(const V3Keystore& record, std::string_view password,
                                     DerivationMonitor* monitor = nullptr);

// Seals `private_key` under the UTF-8 bytes of `password` as a v3 file:
// scrypt N = 2^18, r = 8, p = 1, or PBKDF2-HMAC-SHA-256 with c = 262144,
// dklen 32 either way; AES-128-CTR; the MAC. Returns the file text
// (keystore_v3.h) or one of
//   "invalid private key: signature error"  (checked before any random byte)
//   the derivation's failure (derive_v3_key).
// Random draws, in this order: salt (32), iv (16), id (16). The key is read
// in place; the derived key lives in locked memory only.
Result<std::string> seal_v3_keystore(std::span<const uint8_t, kV3PrivateKeyLength> private_key,
                                     std::string_view password, V3Kdf kdf,
                                     DerivationMonitor* monitor = nullptr);

// The derivation parameters that seal_v3_keystore writes.
inline constexpr unsigned kV3SealLog2N = 18;
inline constexpr uint32_t kV3SealR = 8;
inline constexpr uint32_t kV3SealP = 1;
inline constexpr uint32_t kV3SealPbkdf2Iterations = 262144;

}  // namespace tolvane
