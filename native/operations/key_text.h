// Reading the private-key text that importWallet receives.
#pragma once

#include <string_view>

#include "base/result.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// Returns `text` without the Unicode White_Space characters at either end
// (25 code points; U+200B and U+FEFF are not among them): a view of the same
// memory. `text` is UTF-8; a byte that starts no valid sequence counts as no
// White_Space. Trimming stops at the first hex digit from either end without
// a branch on which digit it is, so the digits may be secret.
std::string_view trim_white_space(std::string_view text);

// Decodes a private-key text: White_Space trimmed, an optional lowercase
// "0x" dropped, then exactly 64 hexadecimal digits of either case. Returns the
// 32 key bytes, locked, or the failure message ("invalid private key hex: …",
// "invalid private key length: expected 32 bytes, got {n}"). Positions in
// messages count bytes from the first byte after the trimming and the prefix.
// No branch depends on a digit of a well-formed text; the one secret
// allocation is the buffer that becomes the result (a rejected one is wiped
// and freed without being locked).
Result<SecretBytes> decode_private_key_text(std::string_view text);

}  // namespace tolvane
