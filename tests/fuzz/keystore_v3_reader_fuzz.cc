// Fuzzes the reader of standard (v3) keystore files on arbitrary text, and
// opens what it accepts when the derivation is cheap. Checked on every input:
// a refusal is one of the reader's two kinds of message, a JSON one ending
// with a position inside the text; an accepted file asks for a derivation
// within the caps; and opening one with the password "pw" either gives the
// 32 sealed bytes or fails with the authentication failure alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/scrypt.h"
#include "keystore/v3/file.h"
#include "keystore/v3/open.h"
#include "message_position.h"

namespace {

constexpr uint64_t kMaxFuzzCost = uint64_t{1} << 10;

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool within_caps(const tolvane::V3Derivation& derivation) {
  if (derivation.kdf == tolvane::V3Kdf::kPbkdf2) {
    return derivation.iterations >= 1 && derivation.iterations <= tolvane::kV3MaxPbkdf2Iterations;
  }
  return derivation.log2_n >= 1 && derivation.r >= 1 && derivation.p >= 1 &&
         tolvane::scrypt_within_limits(derivation.log2_n, derivation.r, derivation.p);
}

uint64_t cost(const tolvane::V3Derivation& derivation) {
  if (derivation.kdf == tolvane::V3Kdf::kPbkdf2) return derivation.iterations;
  return (uint64_t{1} << derivation.log2_n) * derivation.r * derivation.p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tolvane::Result<tolvane::V3Keystore> read = tolvane::v3_keystore_from_json(text);
  if (!read) {
    const std::string& message = read.error();
    if (starts_with(message, "invalid v3 keystore json: ")) {
      if (!position_within(message, text)) std::abort();
    } else if (!starts_with(message, "invalid v3 keystore: ")) {
      std::abort();
    }
    return 0;
  }
  const tolvane::V3Derivation& derivation = read.value().derivation;
  if (!within_caps(derivation)) std::abort();
  if (cost(derivation) > kMaxFuzzCost) return 0;
  tolvane::Result<tolvane::SecretBytes> opened = tolvane::open_v3_keystore(read.value(), "pw");
  if (opened ? opened.value().size() != tolvane::kV3PrivateKeyLength
             : opened.error() != "decrypt failed: authentication failed") {
    std::abort();
  }
  return 0;
}
