// ECDSA signatures over secp256k1 that carry their recovery id, over
// libsecp256k1's recovery module. The call clears the stack the library used
// before it returns (platform/stack_wipe.h), as the library leaves the scalar
// and the nonce there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane {

// The length of a recoverable signature as secp256k1_sign_recoverable writes
// it: r and s, 32 big-endian bytes each, then the recovery id.
inline constexpr size_t kRecoverableSignatureLength = 65;

// Signs the 32-byte `digest` with the secret scalar d in `key` (big-endian)
// and writes r, s and the recovery id to `out`.
// The digest is the integer it encodes, reduced modulo the group order n; it
// is not hashed again. The nonce is RFC 6979's (HMAC-SHA256 over d and the
// digest, no extra data), so a key and a digest always give the same
// signature. s is the lower of the two values that verify, 1 <= s <= n / 2,
// and the recovery id (0 to 3) matches it: bit 0 is the parity of the nonce
// point's Y, bit 1 is set when its X was n or more (chance about 2^-127).
// Returns true on success; false when `key` is no valid scalar (0, or n or
// more), and `out` is then all zero.
// Constant time in the scalar and the nonce: only the outcome and the
// signature are branched on. Draws no random bytes. The library's context
// sits on the stack when it fits there, else on the heap for the call.
// key:    32 bytes, read only; no copy of it or of the nonce outlives the call.
// digest: 32 bytes, read only, and read once: memory that changes during the
//         call cannot make the nonce and the signed value disagree.
// out:    kRecoverableSignatureLength bytes.
bool secp256k1_sign_recoverable(const uint8_t key[32], const uint8_t digest[32],
                                uint8_t out[kRecoverableSignatureLength]);

}  // namespace tolvane
