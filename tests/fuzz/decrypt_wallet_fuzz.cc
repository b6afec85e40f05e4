// Fuzzes the whole opening path, decrypt_wallet. The input is one byte L,
// then L bytes of password, then the document. Documents that would derive a
// key at a cost N * r * p above 2^10 are passed over before the call, so that
// each run stays fast; documents that the parameter rules or the cost caps
// refuse still go through, since they are turned down before any work. The seeds are documents
// sealed under their password at low cost, so the fuzzer starts on the success path.
//
// Checked on every call: a success is "0x" and an even number of lowercase
// hex digits; a failure carries one of the operation's messages; and a
// document that the reader refuses is refused by getWalletAddress with the
// very same message.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/scrypt.h"
#include "keystore/keystore.h"
#include "operations/wallet.h"

namespace {

constexpr uint64_t kMaxFuzzCost = uint64_t{1} << 10;

// Returns true unless the document would make decrypt_wallet derive a key at
// a cost above kMaxFuzzCost. Parameter sets that the rules or the cost caps
// refuse are cheap: they are turned down before any work.
bool cheap_enough(const tolvane::KdfParams& kdf) {
  if (kdf.n == 0) return true;
  const unsigned log2_n = static_cast<unsigned>(std::bit_width(kdf.n)) - 1;
  if (!tolvane::scrypt_params_valid(log2_n, kdf.r, kdf.p, kdf.dklen)) return true;
  if (!tolvane::scrypt_within_limits(log2_n, kdf.r, kdf.p)) return true;
  if (kdf.r > kMaxFuzzCost || kdf.p > kMaxFuzzCost) return false;
  return (uint64_t{1} << log2_n) * kdf.r * kdf.p <= kMaxFuzzCost;
}

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool known_failure(const std::string& m) {
  static constexpr std::string_view kPrefixes[] = {
      "invalid keystore json: ", "invalid salt: ",   "invalid scrypt params: ",
      "scrypt failed: ",         "invalid iv: ",     "invalid tag: ",
      "invalid ciphertext: ",    "decrypt failed: ", "cipher init failed: Invalid Length"};
  for (std::string_view prefix : kPrefixes) {
    if (starts_with(m, prefix)) return true;
  }
  return false;
}

bool lowercase_hex_key(const std::string& text) {
  if (text.size() < 2 || text[0] != '0' || text[1] != 'x' || text.size() % 2 != 0) return false;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t password_length = data[0] < size - 1 ? data[0] : size - 1;
  std::string password(reinterpret_cast<const char*>(data + 1), password_length);
  std::string document(reinterpret_cast<const char*>(data + 1 + password_length),
                       size - 1 - password_length);

  tolvane::Result<tolvane::Keystore> read = tolvane::keystore_from_json(document);
  if (read && !cheap_enough(read.value().crypto.kdfparams)) return 0;

  tolvane::Result<tolvane::SecretText> opened = tolvane::decrypt_wallet(
      tolvane::SecretText::copy_of(document), tolvane::SecretText::copy_of(password));
  if (opened) {
    if (!read || !lowercase_hex_key(std::string(opened.value().view()))) std::abort();
    return 0;
  }
  if (!known_failure(opened.error())) std::abort();
  if (!read) {
    tolvane::Result<std::string> address =
        tolvane::get_wallet_address(tolvane::SecretText::copy_of(document));
    if (address || address.error() != opened.error()) std::abort();
    if (opened.error() != "invalid keystore json: " + read.error()) std::abort();
  }
  return 0;
}
