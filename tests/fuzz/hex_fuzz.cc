// Fuzzes hexadecimal decoding against a plain reference decoder: the same
// bytes on success, the same message on failure, and an output that is all
// zero after a failure. Then the decoded bytes are written back and must give
// the input in lowercase.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/hex.h"

namespace {

int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reference: byte at a time, with branches. Returns the failure message,
// or an empty string and the bytes in `out`.
std::string reference_decode(std::string_view text, std::vector<uint8_t>& out) {
  if (text.size() % 2 != 0) return "Odd number of digits";
  for (size_t i = 0; i < text.size(); ++i) {
    if (digit_value(static_cast<unsigned char>(text[i])) < 0) {
      return "Invalid character " + tolvane::quote_byte(static_cast<uint8_t>(text[i])) +
             " at position " + std::to_string(i);
    }
  }
  for (size_t i = 0; i < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(digit_value(static_cast<unsigned char>(text[i])) << 4 |
                                       digit_value(static_cast<unsigned char>(text[i + 1]))));
  }
  return "";
}

char lower(char c) { return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> expected;
  const std::string expected_error = reference_decode(text, expected);

  tolvane::Result<std::vector<uint8_t>> decoded = tolvane::hex_decode(text);
  if (decoded.ok() != expected_error.empty()) std::abort();
  if (!decoded) {
    if (decoded.error() != expected_error) std::abort();
    if (size % 2 == 0) {
      std::vector<uint8_t> out(size / 2, 0xa5);
      if (tolvane::hex_decode_into(text, out).ok()) std::abort();
      for (uint8_t b : out) {
        if (b != 0) std::abort();
      }
    }
    return 0;
  }
  if (decoded.value() != expected) std::abort();

  std::string written(size, '\0');
  tolvane::hex_write(decoded.value(), written.data());
  for (size_t i = 0; i < size; ++i) {
    if (written[i] != lower(text[i])) std::abort();
  }
  if (tolvane::hex_string(decoded.value()) != written) std::abort();
  return 0;
}
