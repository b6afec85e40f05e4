// The constant-time check, run under Valgrind's memcheck
// (scripts/test-reliability.sh ctime).
//
// Each check marks its secret inputs undefined with memcheck's client
// requests and runs the code that handles them. Memcheck then reports every
// conditional branch and every memory address that depends on a secret as a
// use of an undefined value, so the checks pass only when no such branch or
// index exists. A result that is public by design (a validity bit, a tag
// check's outcome, a public key, a signature) is declassified by the code itself
// (crypto/declassify.h), so the harness branches on results as they come
// back, as their callers do; only outputs that stay secret (ciphertext,
// plaintext, key bytes) are marked defined by the harness before it compares
// them with a run on the same inputs left defined.
//
// scrypt's reads of its working array depend on the password by design: each
// core declassifies that index (and nothing else) where it computes it, so
// the check shows that no other branch or address depends on the password.
//
// Prints one line per check with the memcheck reports it caused, then
// "ctime: N checks, M with reports"; exits 1 if any check caused a report,
// 2 if not run under Valgrind.
#include <valgrind/memcheck.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "crypto/aes128_ctr.h"
#include "crypto/aes256_gcm.h"
#include "crypto/constant_time_equal.h"
#include "crypto/hex.h"
#include "crypto/scrypt.h"
#include "crypto/secp256k1_key.h"
#include "crypto/secp256k1_sign.h"
#include "keystore/v3/mac.h"
#include "operations/key_text.h"
#include "secrets/secret_bytes.h"

namespace {

using tolvane::SecretBytes;

void secret(const void* p, size_t n) { (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void declassify(const void* p, size_t n) { (void)VALGRIND_MAKE_MEM_DEFINED(p, n); }

int checks = 0;
int checks_with_reports = 0;
bool outputs_agree = true;

// Runs `body` and reports how many memcheck errors it added.
void check(const char* name, const std::function<void()>& body) {
  const unsigned before = VALGRIND_COUNT_ERRORS;
  body();
  const unsigned added = VALGRIND_COUNT_ERRORS - before;
  ++checks;
  if (added != 0) ++checks_with_reports;
  std::printf("ctime: %-52s %u report%s\n", name, added, added == 1 ? "" : "s");
}

void expect_equal(const void* a, const void* b, size_t n, const char* what) {
  declassify(a, n);
  declassify(b, n);
  if (std::memcmp(a, b, n) != 0) {
    std::printf("ctime: %s differs from the run on defined inputs\n", what);
    outputs_agree = false;
  }
}

// Valid scalars: small, typical, the group order minus one.
const std::array<std::array<uint8_t, 32>, 3> kKeys = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0x4c, 0x08, 0x83, 0xa6, 0x91, 0x02, 0x93, 0x7d, 0x62, 0x31, 0x47,
     0x1b, 0x5d, 0xbb, 0x62, 0x04, 0xfe, 0x51, 0x29, 0x61, 0x70, 0x82,
     0x79, 0x2a, 0xe4, 0x68, 0xd0, 0x1a, 0x3f, 0x36, 0x23, 0x18},
    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
     0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x40},
}};

void check_secp256k1() {
  check("secp256k1: scalar validity of secret keys", [] {
    for (auto key : kKeys) {
      secret(key.data(), key.size());
      // The validity bit is branched on as it comes back, as sealing does.
      if (!tolvane::secp256k1_valid_secret(key.data())) outputs_agree = false;
    }
  });
  check("secp256k1: public key of secret keys", [] {
    for (auto key : kKeys) {
      uint8_t expected[65], computed[65];
      tolvane::secp256k1_public_key(key.data(), expected);
      secret(key.data(), key.size());
      // Both the outcome and the point are public: compared as they come.
      if (!tolvane::secp256k1_public_key(key.data(), computed) ||
          std::memcmp(expected, computed, sizeof computed) != 0) {
        std::printf("ctime: public key differs from the run on defined inputs\n");
        outputs_agree = false;
      }
    }
  });
}

// Signing: the key is secret; the digest is public, as it is to a signer.
// libsecp256k1 declassifies what it holds public on the way (a nonce's
// validity, a signature's success: cmake/ctime.cmake builds it so), the
// wrapper the outcome and the signature.
void check_signing() {
  check("secp256k1: recoverable signatures with secret keys", [] {
    std::array<uint8_t, 32> digest{};
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(0xc3 ^ (i * 53));
    for (auto key : kKeys) {
      uint8_t expected[tolvane::kRecoverableSignatureLength];
      uint8_t computed[tolvane::kRecoverableSignatureLength];
      if (!tolvane::secp256k1_sign_recoverable(key.data(), digest.data(), expected)) {
        outputs_agree = false;
      }
      secret(key.data(), key.size());
      // Both the outcome and the signature are public: compared as they come.
      if (!tolvane::secp256k1_sign_recoverable(key.data(), digest.data(), computed) ||
          std::memcmp(expected, computed, sizeof computed) != 0) {
        std::printf("ctime: signature differs from the run on defined inputs\n");
        outputs_agree = false;
      }
    }
  });
}

void check_aes_gcm(bool portable) {
  tolvane::testing_hooks::aes_gcm_force_portable = portable;
  const std::string label = portable ? " (portable code)" : " (CPU instructions)";
  const uint8_t nonce[tolvane::kAes256GcmNonceLength] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // A derived key and a 32-byte private key as plaintext; a 33-byte one for a
  // partial block.
  std::array<uint8_t, tolvane::kAes256GcmKeyLength> key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0x5a ^ (i * 29));
  for (size_t length : {size_t{32}, size_t{33}}) {
    std::vector<uint8_t> plaintext(length);
    for (size_t i = 0; i < length; ++i) plaintext[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> sealed = plaintext, expected_sealed = plaintext;
    uint8_t tag[tolvane::kAes256GcmTagLength], expected_tag[tolvane::kAes256GcmTagLength];
    if (!tolvane::aes256_gcm_seal(key.data(), nonce, expected_sealed, expected_tag)) {
      outputs_agree = false;
    }

    check(("AES-256-GCM: sealing, " + std::to_string(length) + " bytes" + label).c_str(), [&] {
      auto k = key;
      secret(k.data(), k.size());
      secret(sealed.data(), sealed.size());
      bool sealed_ok = tolvane::aes256_gcm_seal(k.data(), nonce, sealed, tag);
      if (!sealed_ok) outputs_agree = false;
      expect_equal(sealed.data(), expected_sealed.data(), sealed.size(), "ciphertext");
      expect_equal(tag, expected_tag, sizeof tag, "tag");
    });
    check(("AES-256-GCM: opening and tag check, " + std::to_string(length) + " bytes" + label)
              .c_str(),
          [&] {
            auto k = key;
            std::vector<uint8_t> opened = expected_sealed;
            secret(k.data(), k.size());
            bool authentic = tolvane::aes256_gcm_open(k.data(), nonce, opened, expected_tag);
            if (!authentic) outputs_agree = false;
            expect_equal(opened.data(), plaintext.data(), opened.size(), "plaintext");
            // A wrong tag: refused, through the same constant-time comparison.
            uint8_t wrong_tag[tolvane::kAes256GcmTagLength];
            std::memcpy(wrong_tag, expected_tag, sizeof wrong_tag);
            wrong_tag[sizeof wrong_tag - 1] ^= 1;
            opened = expected_sealed;
            secret(k.data(), k.size());
            authentic = tolvane::aes256_gcm_open(k.data(), nonce, opened, wrong_tag);
            if (authentic) outputs_agree = false;
          });
  }
  tolvane::testing_hooks::aes_gcm_force_portable = false;
}

// Opening a v3 file past its derivation: the MAC over the derived key's
// second half, its constant-time comparison, and AES-128-CTR under the first
// half, on both AES paths.
void check_v3_open(bool portable) {
  tolvane::testing_hooks::aes_gcm_force_portable = portable;
  const std::string label = portable ? " (portable code)" : " (CPU instructions)";
  std::array<uint8_t, 32> derived{};
  for (size_t i = 0; i < derived.size(); ++i) derived[i] = static_cast<uint8_t>(0xa5 ^ (i * 13));
  const std::array<uint8_t, 16> iv = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 0xff, 0xff, 0xff, 0xff};
  const std::array<uint8_t, 32>& plaintext = kKeys[1];
  std::array<uint8_t, 32> ciphertext{};
  tolvane::aes128_ctr_xor(derived.data(), iv.data(), plaintext, ciphertext);
  std::array<uint8_t, 32> copy = derived;
  const SecretBytes defined_key = SecretBytes::copy_of(copy);
  std::array<uint8_t, 32> mac{};
  tolvane::v3_mac(defined_key, ciphertext, mac.data());

  check(("v3 file: MAC, its comparison, AES-128-CTR" + label).c_str(), [&] {
    std::array<uint8_t, 32> k = derived;
    SecretBytes key = SecretBytes::copy_of(k);
    secret(key.data(), key.size());
    std::array<uint8_t, 32> expected{};
    tolvane::v3_mac(key, ciphertext, expected.data());
    if (!tolvane::constant_time_equal(expected, mac)) outputs_agree = false;
    std::array<uint8_t, 32> wrong = mac;
    wrong[0] ^= 1;
    tolvane::v3_mac(key, ciphertext, expected.data());
    if (tolvane::constant_time_equal(expected, wrong)) outputs_agree = false;
    std::array<uint8_t, 32> opened{};
    tolvane::aes128_ctr_xor(key.data(), iv.data(), ciphertext, opened);
    expect_equal(opened.data(), plaintext.data(), opened.size(), "v3 plaintext");
  });
  tolvane::testing_hooks::aes_gcm_force_portable = false;
}

void check_hex_write() {
  check("hex: writing decrypted bytes", [] {
    std::array<uint8_t, 256> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    std::string expected(512, '\0'), written(512, '\0');
    tolvane::hex_write(bytes, expected.data());
    secret(bytes.data(), bytes.size());
    tolvane::hex_write(bytes, written.data());
    expect_equal(written.data(), expected.data(), written.size(), "hex text");
  });
}

// Decodes `text` with the bytes [secret_from, secret_from + 64) marked
// undefined: the digits are secret, any White_Space and "0x" around them are
// not.
void decode_key_text(const std::string& text, size_t secret_from) {
  tolvane::Result<SecretBytes> reference = tolvane::decode_private_key_text(text);
  std::array<uint8_t, 32> expected{};
  if (reference) std::memcpy(expected.data(), reference.value().data(), 32);
  std::string marked = text;
  secret(marked.data() + secret_from, 64);
  tolvane::Result<SecretBytes> decoded = tolvane::decode_private_key_text(marked);
  bool ok = decoded.ok();
  if (!ok || !reference) {
    outputs_agree = false;
    return;
  }
  expect_equal(decoded.value().data(), expected.data(), 32, "decoded key");
}

void check_key_text() {
  const std::string digits = "4c0883a69102937d6231471b5dbb6204FE5129617082792AE468D01A3F362318";
  check("key text: 64 digits", [&] { decode_key_text(digits, 0); });
  check("key text: \"0x\" and 64 digits", [&] { decode_key_text("0x" + digits, 2); });
  check("key text: White_Space, \"0x\", 64 digits, White_Space", [&] {
    decode_key_text(
        " \t\xe3\x80\x80"
        "0x" +
            digits + "\xe2\x80\xa8\n",
        6);
  });
  check("key text: White_Space, 64 digits, White_Space",
        [&] { decode_key_text("\xc2\xa0 " + digits + " \xc2\x85", 3); });
}

void check_secret_bytes() {
  check("secret buffers: copy, lock, wipe, release", [] {
    std::array<uint8_t, 32> source{};
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13);
    secret(source.data(), source.size());
    SecretBytes held = SecretBytes::copy_of(source);
    size_t length = held.size();
    if (length != 32) outputs_agree = false;
  });
}

// scrypt on every core that this CPU runs under Valgrind: the password is
// secret, the salt and the parameters public. Small parameters with several
// lanes and r = 2, so that every path of the cores runs.
void check_scrypt() {
  const tolvane::ScryptCore kCores[] = {tolvane::ScryptCore::kPortable, tolvane::ScryptCore::kSse2,
                                        tolvane::ScryptCore::kAvx512, tolvane::ScryptCore::kScalar};
  const std::array<uint8_t, 16> salt = {7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::array<uint8_t, 24> password{};
  for (size_t i = 0; i < password.size(); ++i) password[i] = static_cast<uint8_t>(0x31 + i * 5);
  for (const tolvane::ScryptCore core : kCores) {
    const std::string label =
        std::string("scrypt: PBKDF2 and ROMix, ") + tolvane::scrypt_core_name(core) + " core";
    if (!tolvane::testing_hooks::scrypt_force_core(core)) {
      std::printf("ctime: %-52s not available here, not checked\n", label.c_str());
      continue;
    }
    std::array<uint8_t, 32> expected{}, derived{};
    if (!tolvane::scrypt(password, salt, 4, 2, 2, expected)) outputs_agree = false;
    check(label.c_str(), [&] {
      std::array<uint8_t, 24> pw = password;
      secret(pw.data(), pw.size());
      if (!tolvane::scrypt(pw, salt, 4, 2, 2, derived)) outputs_agree = false;
      expect_equal(derived.data(), expected.data(), derived.size(), "scrypt key");
    });
  }
  tolvane::testing_hooks::scrypt_force_core(std::nullopt);
}

}  // namespace

int main() {
  if (!RUNNING_ON_VALGRIND) {
    std::printf("ctime: must run under valgrind (memcheck)\n");
    return 2;
  }
  check_secp256k1();
  check_signing();
  if (tolvane::testing_hooks::aes_gcm_hardware_available()) {
    check_aes_gcm(/*portable=*/false);
  } else {
    std::printf("ctime: AES-256-GCM with CPU instructions: not available here, not checked\n");
  }
  check_aes_gcm(/*portable=*/true);
  if (tolvane::testing_hooks::aes_gcm_hardware_available()) check_v3_open(/*portable=*/false);
  check_v3_open(/*portable=*/true);
  check_hex_write();
  check_key_text();
  check_secret_bytes();
  check_scrypt();
  std::printf("ctime: %d checks, %d with reports%s\n", checks, checks_with_reports,
              outputs_agree ? "" : ", OUTPUTS DIFFER");
  return checks_with_reports == 0 && outputs_agree ? 0 : 1;
}
