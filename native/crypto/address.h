// Account addresses: "0x" and 40 lowercase hex digits, no checksum casing.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

// Returns the address text of `public_key`: "0x" followed by the lowercase hex
// of the last 20 bytes of Keccak-256(X || Y), 42 characters in all.
// public_key: 65 bytes in SEC 1 uncompressed form (04, X, Y), read only; the
//             leading 04 is not hashed. Public: the text is ordinary memory.
std::string address_from_public_key(const uint8_t public_key[65]);

}  // namespace tolvane
