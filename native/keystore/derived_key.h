// The key that sealing and opening derive from a password: scrypt's output,
// copied into locked memory. Shared by keystore/seal.cc and keystore/open.cc.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// Derives scrypt(password, salt, N = 2^log2_n, r, p) into `working` and
// returns a locked copy of it, or scrypt's failure. Draws no random bytes;
// besides scrypt's working memory, the one allocation is the SecretBytes.
// password: the UTF-8 bytes of the password, read only.
// salt:     any length, read only.
// log2_n, r, p: checked by the caller first (scrypt_params_valid,
//               scrypt_within_limits).
// working:  the caller's buffer of the key's length, so that the key length
//           decides its size and nothing is allocated for it here. Wiped
//           whatever the outcome: no copy of the key outlives the call
//           outside the SecretBytes.
// monitor:  null, or the watch that scrypt reports to (crypto/scrypt.h).
Result<SecretBytes> derive_key(std::string_view password, std::span<const uint8_t> salt,
                               unsigned log2_n, uint32_t r, uint32_t p, std::span<uint8_t> working,
                               DerivationMonitor* monitor = nullptr);

}  // namespace tolvane
