/*
 * Hashes a public key and formats the digest's tail as text.
 */
#include "crypto/address.h"

#include <span>

#include "crypto/hex.h"
#include "crypto/keccak256.h"

namespace tolvane {

std::string address_from_public_key(const uint8_t public_key[65]) {
  uint8_t digest[32];
  keccak256(std::span<const uint8_t>(public_key + 1, 64), digest);
  std::string address(42, '\0');
  address[0] = '0';
  address[1] = 'x';
  // Digest bytes 12 to 31 become 40 digits, filling offsets 2 to 41.
  hex_write(std::span<const uint8_t>(digest + 12, 20), address.data() + 2);
  return address;
}

}  // namespace tolvane
