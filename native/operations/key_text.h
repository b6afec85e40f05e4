// Reading the private-key text that importWallet receives.
#pragma once

#include <string_view>

#include "base/result.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// Returns `text` without the Unicode White_Space characters at either end
// (25 code points; U+200B and U+FEFF are not among them). `text` is UTF-8.
std::string_view trim_white_space(std::string_view text);

// Decodes a private-key text: White_Space trimmed, an optional lowercase
// "0x" dropped, then exactly 64 hexadecimal digits of either case. Returns the
// 32 key bytes, locked, or the failure message ("invalid private key hex: …",
// "invalid private key length: expected 32 bytes, got {n}"). Positions in
// messages count bytes from the first byte after the trimming and the prefix.
Result<SecretBytes> decode_private_key_text(std::string_view text);

}  // namespace tolvane
