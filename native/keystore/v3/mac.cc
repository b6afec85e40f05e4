/*
 * Hashes half of a derived key joined to the ciphertext, through a stack buffer that holds key
 * bytes only until the hash is done.
 */
#include "keystore/v3/mac.h"

#include <array>
#include <cstring>

#include "crypto/keccak256.h"
#include "platform/wipe.h"

namespace tolvane {

void v3_mac(const SecretBytes& derived_key,
            std::span<const uint8_t, kV3PrivateKeyLength> ciphertext, uint8_t mac[kV3MacLength]) {
  constexpr size_t kMacKeyOffset = 16;
  constexpr size_t kMacKeyLength = kV3DerivedKeyLength - kMacKeyOffset;
  // 16 key bytes, then 32 of ciphertext: 48 in all.
  std::array<uint8_t, kMacKeyLength + kV3PrivateKeyLength> input{};
  std::memcpy(input.data(), derived_key.data() + kMacKeyOffset, kMacKeyLength);
  std::memcpy(input.data() + kMacKeyLength, ciphertext.data(), ciphertext.size());
  keccak256(input, mac);
  secure_wipe(input.data(), input.size());
}

}  // namespace tolvane
