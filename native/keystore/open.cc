#include "keystore/open.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "crypto/aes256_gcm.h"
#include "crypto/hex.h"
#include "crypto/scrypt.h"
#include "keystore/derived_key.h"

namespace tolvane {
namespace {

// The cost exponent: the position of the highest set bit of `n`, so that `n`
// is rounded down to a power of two. 0 has no set bit; 64 stands for it and
// fails the parameter rules.
unsigned log2_cost(uint32_t n) { return n == 0 ? 64 : std::bit_width(n) - 1; }

Result<std::vector<uint8_t>> decode_field(std::string_view field, const std::string& text) {
  Result<std::vector<uint8_t>> bytes = hex_decode(text);
  if (!bytes) return fail("invalid " + std::string(field) + ": " + bytes.error());
  return bytes;
}

}  // namespace

Result<SecretBytes> open_keystore(const Keystore& record, std::string_view password,
                                  DerivationMonitor* monitor) {
  const Crypto& crypto = record.crypto;
  const KdfParams& kdf = crypto.kdfparams;

  Result<std::vector<uint8_t>> salt = decode_field("salt", kdf.salt);
  if (!salt) return std::move(salt).take_failure();

  const unsigned log2_n = log2_cost(kdf.n);
  if (!scrypt_params_valid(log2_n, kdf.r, kdf.p, kdf.dklen)) {
    return fail("invalid scrypt params: invalid scrypt parameters");
  }
  // A document may ask for any cost the rules allow (terabytes of memory);
  // refuse what no call should take before anything is allocated.
  if (!scrypt_within_limits(log2_n, kdf.r, kdf.p)) {
    return fail("invalid scrypt params: cost exceeds the supported limit");
  }

  std::array<uint8_t, kScryptMaxKeyLength> working{};  // dklen fits: the rules allow no more
  Result<SecretBytes> derived = derive_key(password, salt.value(), log2_n, kdf.r, kdf.p,
                                           std::span<uint8_t>(working.data(), kdf.dklen), monitor);
  if (!derived) return std::move(derived).take_failure();
  const SecretBytes& derived_key = derived.value();

  Result<std::vector<uint8_t>> nonce = decode_field("iv", crypto.cipherparams.iv);
  if (!nonce) return std::move(nonce).take_failure();
  Result<std::vector<uint8_t>> tag = decode_field("tag", crypto.cipherparams.tag);
  if (!tag) return std::move(tag).take_failure();
  Result<std::vector<uint8_t>> ciphertext = decode_field("ciphertext", crypto.ciphertext);
  if (!ciphertext) return std::move(ciphertext).take_failure();

  // Only the joined bytes count: their last 16 are the tag, wherever the
  // document split them. Decryption happens in place in this buffer, which
  // becomes the plaintext's SecretBytes (the tag's room is its spare space).
  const size_t joined_length = ciphertext.value().size() + tag.value().size();
  SecretBuffer joined(joined_length);
  if (!ciphertext.value().empty()) {
    std::memcpy(joined.data(), ciphertext.value().data(), ciphertext.value().size());
  }
  if (!tag.value().empty()) {
    std::memcpy(joined.data() + ciphertext.value().size(), tag.value().data(), tag.value().size());
  }

  if (derived_key.size() != kAes256GcmKeyLength) return fail("cipher init failed: Invalid Length");
  if (nonce.value().size() != kAes256GcmNonceLength) {
    return fail("invalid iv: expected 12 bytes, got " + std::to_string(nonce.value().size()));
  }
  // Too short for a tag, too long for the cipher, or not authentic: the same
  // answer, as none of them can be opened.
  if (joined_length < kAes256GcmTagLength) return fail("decrypt failed: authentication failed");
  const size_t plaintext_length = joined_length - kAes256GcmTagLength;
  if (!aes256_gcm_open(derived_key.data(), nonce.value().data(),
                       std::span<uint8_t>(joined.data(), plaintext_length),
                       joined.data() + plaintext_length)) {
    return fail("decrypt failed: authentication failed");
  }
  return SecretBytes::adopt(std::move(joined), plaintext_length);
}

uint64_t open_keystore_memory(const Keystore& record) {
  const KdfParams& kdf = record.crypto.kdfparams;
  const unsigned log2_n = log2_cost(kdf.n);
  if (!scrypt_params_valid(log2_n, kdf.r, kdf.p, kdf.dklen)) return 0;
  return scrypt_working_memory(log2_n, kdf.r, kdf.p);
}

}  // namespace tolvane
