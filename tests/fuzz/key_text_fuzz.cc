// Fuzzes the private-key text that importWallet decodes. The first input byte
// picks one of three modes:
//  - any text: decoding must not fail in any way other than its four
//    messages, and a decoded key must stand in the text as its 64 digits;
//  - a well-formed text built from the input (White_Space of every kind at
//    both ends, an optional "0x", digits in mixed case) must decode to the
//    key it was built from;
//  - the same with one digit replaced by a byte that is no digit must fail
//    naming that byte and its position.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "crypto/hex.h"
#include "operations/key_text.h"

namespace {

// The 25 White_Space characters in UTF-8.
constexpr std::array<const char*, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
    "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
    "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
    "\xe3\x80\x80"};

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

void check_any_text(std::string_view text) {
  tolvane::Result<tolvane::SecretBytes> key = tolvane::decode_private_key_text(text);
  if (!key) {
    const std::string& m = key.error();
    if (m != "invalid private key hex: Odd number of digits" &&
        !starts_with(m, "invalid private key hex: Invalid character '") &&
        !starts_with(m, "invalid private key length: expected 32 bytes, got ")) {
      std::abort();
    }
    return;
  }
  if (key.value().size() != 32) std::abort();
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered.find(tolvane::hex_string(key.value().bytes())) == std::string::npos) std::abort();
}

std::string white_space(FuzzedDataProvider& input) {
  std::string text;
  const size_t count = input.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < count; ++i) {
    text += kWhiteSpace[input.ConsumeIntegralInRange<size_t>(0, kWhiteSpace.size() - 1)];
  }
  return text;
}

void check_built_text(FuzzedDataProvider& input, bool corrupt) {
  std::array<uint8_t, 32> key{};
  for (uint8_t& b : key) b = input.ConsumeIntegral<uint8_t>();
  std::string digits = tolvane::hex_string(key);
  for (char& c : digits) {
    if (input.ConsumeBool()) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const bool prefixed = input.ConsumeBool();
  size_t bad_at = 0;
  uint8_t bad = 0;
  if (corrupt) {
    bad_at = input.ConsumeIntegralInRange<size_t>(0, 63);
    // Any ASCII byte that is neither a digit nor White_Space (which would be
    // trimmed at the ends).
    bad = input.ConsumeIntegralInRange<uint8_t>(0, 127);
    if (std::isxdigit(bad) || (bad >= 0x09 && bad <= 0x0d) || bad == ' ') bad = 'g';
    // Unprefixed, "0x" at the start would be taken as the prefix.
    if (!prefixed && bad_at == 1 && bad == 'x' && digits[0] == '0') bad = 'g';
    digits[bad_at] = static_cast<char>(bad);
  }
  const std::string text =
      white_space(input) + (prefixed ? "0x" : "") + digits + white_space(input);

  tolvane::Result<tolvane::SecretBytes> decoded = tolvane::decode_private_key_text(text);
  if (corrupt) {
    const std::string expected = "invalid private key hex: Invalid character " +
                                 tolvane::quote_byte(bad) + " at position " +
                                 std::to_string(bad_at);
    if (decoded || decoded.error() != expected) std::abort();
    return;
  }
  if (!decoded || decoded.value().size() != 32) std::abort();
  if (std::memcmp(decoded.value().data(), key.data(), 32) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  if (mode == 0) {
    check_any_text(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
  }
  FuzzedDataProvider input(data + 1, size - 1);
  check_built_text(input, mode == 2);
  return 0;
}
