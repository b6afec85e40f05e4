#include <bit>
#include <cstring>
#include <vector>

#include "crypto/aes256_gcm.h"
#include "crypto/hex.h"
#include "crypto/scrypt.h"
#include "crypto/wipe.h"
#include "operations/operations.h"
#include "keystore/keystore.h"
#include "secrets/secret_bytes.h"

namespace tolvane {
namespace {

constexpr size_t kTagLength = 16;
constexpr size_t kNonceLength = 12;
// The longest ciphertext part that the cipher is asked to open.
constexpr uint64_t kMaxCiphertextLength = (uint64_t{1} << 36) + 16;

std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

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

Result<SecretText> decrypt_wallet(SecretText document, SecretText password) {
  Result<Keystore> read = keystore_from_json(document.view());
  if (!read) return fail("invalid keystore json: " + read.error());
  const Crypto& crypto = read.value().crypto;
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

  std::vector<uint8_t> working(kdf.dklen);
  if (Status derivation =
          scrypt(as_bytes(password.view()), salt.value(), log2_n, kdf.r, kdf.p, working);
      !derivation) {
    // scrypt writes nothing on failure; wiped all the same, as every buffer meant for a key is.
    secure_wipe(working.data(), working.size());
    return std::move(derivation).take_failure();
  }
  const SecretBytes derived_key = SecretBytes::copy_of(working);  // wipes `working`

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

  if (derived_key.size() != 32) return fail("cipher init failed: Invalid Length");
  if (nonce.value().size() != kNonceLength) {
    return fail("invalid iv: expected 12 bytes, got " + std::to_string(nonce.value().size()));
  }
  if (joined_length < kTagLength || joined_length - kTagLength > kMaxCiphertextLength) {
    return fail("decrypt failed: authentication failed");
  }
  const size_t plaintext_length = joined_length - kTagLength;
  if (!aes256_gcm_open(derived_key.data(), nonce.value().data(),
                       std::span<uint8_t>(joined.data(), plaintext_length),
                       joined.data() + plaintext_length)) {
    return fail("decrypt failed: authentication failed");
  }
  const SecretBytes plaintext = SecretBytes::adopt(std::move(joined), plaintext_length);

  // Made at its final size, so no growth leaves a copy of the digits behind.
  SecretText result(2 + 2 * plaintext.size());
  result.data()[0] = '0';
  result.data()[1] = 'x';
  hex_write(plaintext.bytes(), result.data() + 2);
  return result;
}

}  // namespace tolvane
