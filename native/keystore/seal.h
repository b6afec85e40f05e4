// Sealing a private key into a keystore document; keystore/open.h opens one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "crypto/scrypt.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// The length of a secp256k1 private key, the bytes that are sealed.
inline constexpr size_t kPrivateKeyLength = 32;

// The fixed sealing parameters: scrypt N = 2^18, r = 8, p = 1 into a 32-byte
// AES-256-GCM key, document version 3.
inline constexpr unsigned kSealLog2N = 18;
inline constexpr uint32_t kSealR = 8;
inline constexpr uint32_t kSealP = 1;
inline constexpr size_t kSealKeyLength = 32;
inline constexpr uint8_t kSealVersion = 3;
// The bytes of working memory that one sealing derivation maps
// (crypto/scrypt.h: scrypt_working_memory).
inline constexpr uint64_t kSealMemory = scrypt_working_memory(kSealLog2N, kSealR, kSealP);

// Returns the keystore document text that seals `private_key` under the UTF-8
// bytes of `password`, or one of the failures
//   "invalid private key: signature error"  the key is 0 or not below the
//                                           secp256k1 group order (checked
//                                           before any random byte is drawn);
//   "scrypt failed: out of memory"          the 256 MiB of scrypt's work
//                                           could not be mapped;
//   "scrypt failed: aborted"                `monitor` (may be null) stopped
//                                           the derivation (crypto/scrypt.h).
// Random draws, in this order: salt (32), nonce (12), id (16).
// private_key: read only; the caller keeps ownership, and no copy of it is
//              made outside locked memory.
// password:    read only.
// The derived key lives in locked memory only, and every other buffer that
// held it is wiped before the call returns.
Result<std::string> encrypt_private_key_to_keystore(
    std::span<const uint8_t, kPrivateKeyLength> private_key, std::string_view password,
    DerivationMonitor* monitor = nullptr);

// The two halves of encrypt_private_key_to_keystore, for a caller that
// derives the sealing key before it has the private key (while it opens
// another file): the key derived from a fresh salt, then the sealing.

// A sealing key: the document's salt and the scrypt key derived from it.
struct SealingKey {
  std::array<uint8_t, 32> salt;
  SecretBytes derived;  // kSealKeyLength bytes, locked
};

// Draws the salt (32 random bytes) and derives the sealing key from the UTF-8
// bytes of `password`, or fails with scrypt's failure (out of memory, or
// aborted by `monitor`, which may be null). `working` is the caller's buffer
// for scrypt's output, wiped whatever the outcome (keystore/derived_key.h).
Result<SealingKey> derive_sealing_key(std::string_view password,
                                      std::span<uint8_t, kSealKeyLength> working,
                                      DerivationMonitor* monitor = nullptr);

// Seals `private_key` under a key from derive_sealing_key. Returns the
// document text, or "invalid private key: signature error". Random draws:
// nonce (12), id (16).
Result<std::string> seal_with_key(std::span<const uint8_t, kPrivateKeyLength> private_key,
                                  const SealingKey& sealing_key);

}  // namespace tolvane
