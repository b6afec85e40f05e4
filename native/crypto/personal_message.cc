#include "crypto/personal_message.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "crypto/keccak256.h"

namespace tolvane {

namespace {

// Two literals: in one, "\x19E" would read as a single hex escape.
constexpr std::string_view kPrefix =
    "\x19"
    "Ethereum Signed Message:\n";

}  // namespace

void personal_message_digest(std::span<const uint8_t> message, uint8_t out[32]) {
  char length[20];  // the digits of any size_t
  const std::to_chars_result end = std::to_chars(length, length + sizeof length, message.size());
  const size_t digits = static_cast<size_t>(end.ptr - length);

  // Keccak-256 here takes one contiguous input, so the three parts are joined.
  std::vector<uint8_t> prefixed;
  prefixed.reserve(kPrefix.size() + digits + message.size());
  prefixed.insert(prefixed.end(), kPrefix.begin(), kPrefix.end());
  prefixed.insert(prefixed.end(), length, end.ptr);
  prefixed.insert(prefixed.end(), message.begin(), message.end());
  keccak256(prefixed, out);
}

}  // namespace tolvane
