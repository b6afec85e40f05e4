// The digest that a personal message is signed under (EIP-191, version 0x45):
// a prefix that no transaction encoding starts with, so that a signature
// over a message can never pass for a signed transaction.
#pragma once

#include <cstdint>
#include <span>

namespace tolvane {

// Writes to `out` the 32-byte Keccak-256 digest of
//   "\x19Ethereum Signed Message:\n", the message's length in bytes as
//   decimal digits (no sign, no leading zeros; "0" for the empty message),
//   then the message itself.
// message: any bytes (a text's UTF-8 bytes as they stand), read only. Not
//          secret: the prefixed copy that is hashed is ordinary heap memory,
//          the one allocation.
// out:     32 bytes.
void personal_message_digest(std::span<const uint8_t> message, uint8_t out[32]);

}  // namespace tolvane
