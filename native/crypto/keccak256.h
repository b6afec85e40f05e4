// Keccak-256: the original Keccak submission's padding (first pad byte 0x01),
// as used for account addresses. Not SHA3-256, which pads with 0x06.
#pragma once

#include <cstdint>
#include <span>

namespace tolvane {

// Writes the 32-byte Keccak-256 digest of `in` to `out`: Keccak-f[1600] with 24
// rounds, rate 136 bytes, capacity 512 bits; the message is followed by 0x01,
// zeros, and 0x80 in the last byte of the block (0x81 when they share a byte).
// Runs in time that depends only on in.size(), allocates nothing, and wipes
// its internal state before returning.
// in:  the message (any length).
// out: 32 bytes for the digest.
void keccak256(std::span<const uint8_t> in, uint8_t out[32]);

}  // namespace tolvane
