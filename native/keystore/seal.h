// Sealing a private key into a keystore document.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolvane {

// The fixed sealing parameters: scrypt N = 2^18, r = 8, p = 1 into a 32-byte
// AES-256-GCM key, document version 3.
inline constexpr unsigned kSealLog2N = 18;
inline constexpr uint32_t kSealR = 8;
inline constexpr uint32_t kSealP = 1;
inline constexpr size_t kSealKeyLength = 32;
inline constexpr uint8_t kSealVersion = 3;

// Returns the keystore document text that seals `private_key` under the UTF-8
// bytes of `password`, or "invalid private key: signature error" when the key
// is 0 or not below the secp256k1 group order (checked before any random byte
// is drawn). Random draws, in this order: salt (32), nonce (12), id (16).
// The caller keeps ownership of the key bytes; they are read, never copied
// outside locked memory.
Result<std::string> encrypt_private_key_to_keystore(std::span<const uint8_t, 32> private_key,
                                                    std::string_view password);

}  // namespace tolvane
