// secp256k1 private keys: checking the scalar and computing the public key,
// over libsecp256k1. Each call clears the stack the library used before it
// returns (platform/stack_wipe.h), as the library leaves the scalar there.
#pragma once

#include <cstdint>

namespace tolvane {

// Returns true when the 32 big-endian bytes of `key` form a valid secret
// scalar d, 1 <= d <= n - 1 with n the group order
// FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFE BAAEDCE6 AF48A03B BFD25E8C D0364141.
// Constant time: only the outcome is branched on. Allocates nothing.
// key: 32 bytes, read only.
bool secp256k1_valid_secret(const uint8_t key[32]);

// Computes Q = d * G for the secret scalar d in `key` and writes it in SEC 1
// uncompressed form: 04, then X and Y, 32 big-endian bytes each.
// Returns true on success; false when `key` is no valid scalar (out is then
// all zero). Constant time in the scalar; only the outcome and the public
// point are branched on. Draws no random bytes. The library's context sits
// on the stack when it fits there, else on the heap for the call.
// key: 32 bytes, read only; no copy of it outlives the call.
// out: 65 bytes for the encoded public key.
bool secp256k1_public_key(const uint8_t key[32], uint8_t out[65]);

}  // namespace tolvane
