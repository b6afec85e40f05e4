// The standard keystore file (Web3 Secret Storage, version 3) that other
// wallets and node clients write: AES-128-CTR under the first 16 bytes of a
// key that scrypt or PBKDF2-HMAC-SHA-256 derives from the password, and a
// Keccak-256 MAC over the other 16 bytes and the ciphertext. Its reader,
// which checks everything that can be checked without the password, and its
// writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvane {

// Lengths in bytes: the key that is used of a derivation (AES key, then MAC
// key), the counter block, the MAC, the salt written, and the sealed key.
inline constexpr size_t kV3DerivedKeyLength = 32;
inline constexpr size_t kV3IvLength = 16;
inline constexpr size_t kV3MacLength = 32;
inline constexpr size_t kV3SaltLength = 32;
inline constexpr size_t kV3PrivateKeyLength = 32;
// The caps of a file's PBKDF2 iteration count and derived key length.
inline constexpr uint64_t kV3MaxPbkdf2Iterations = 10'000'000;
inline constexpr uint64_t kV3MaxDerivedKeyLength = 64;

// The two key derivations of the format.
enum class V3Kdf : uint8_t { kScrypt, kPbkdf2 };

// How a file derives its key, checked: the scrypt set has N = 2^log2_n >= 2,
// r, p >= 1 and passes scrypt_within_limits (crypto/scrypt.h), the PBKDF2
// count is 1 to kV3MaxPbkdf2Iterations. Only the first kV3DerivedKeyLength
// bytes of either derivation are ever used, and those do not depend on the
// file's dklen, so the checked dklen is not kept.
struct V3Derivation {
  V3Kdf kdf;
  unsigned log2_n;      // scrypt: N = 2^log2_n
  uint32_t r;           // scrypt
  uint32_t p;           // scrypt
  uint32_t iterations;  // pbkdf2: c
  std::vector<uint8_t> salt;
};

// A v3 file as read and checked: every value decoded, every length right.
struct V3Keystore {
  // The file's `address` as 20 bytes, when it has one.
  std::optional<std::array<uint8_t, 20>> address;
  V3Derivation derivation;
  std::array<uint8_t, kV3IvLength> iv;
  std::array<uint8_t, kV3PrivateKeyLength> ciphertext;
  std::array<uint8_t, kV3MacLength> mac;
};

// Reads `text` (UTF-8) as a v3 file and returns the checked record, or the
// first failure. The JSON is read in one pass with bounded memory (skipped
// values of any depth cost one byte per open bracket, and no recursion);
// what it reads and fails with:
//   "invalid v3 keystore json: " + a syntax failure of json/json_reader.h,
//        or "invalid type: F, expected E (`field`)" for a value of the wrong
//        JSON type, "invalid value: integer `-1`, expected an unsigned
//        integer (`field`)", "duplicate field `field`" (`crypto` and `Crypto`
//        count as one field), each with " at line L column C";
// then, in this order, with "invalid v3 keystore: " before each:
//   "missing field `field`"  (version, crypto, crypto.cipher,
//        crypto.ciphertext, crypto.cipherparams, crypto.cipherparams.iv,
//        crypto.kdf, crypto.kdfparams and its members for the kdf,
//        crypto.mac)
//   "`version` is N, expected 3"
//   "unsupported `crypto.cipher`: expected aes-128-ctr"
//   "bad hex in `crypto.ciphertext`: " + the hex failure (crypto/hex.h)
//   "`crypto.ciphertext` must be 32 bytes (a private key), got N"
//   "bad hex in `crypto.cipherparams.iv`: ...", "... must be 16 bytes, got N"
//   "unsupported `crypto.kdf`: expected scrypt or pbkdf2"
//   scrypt: missing n, r, p, dklen, salt (in this order); then
//     "bad hex in `crypto.kdfparams.salt`: ..."
//     "`crypto.kdfparams.dklen` must be from 32 to 64, got N"
//     "`crypto.kdfparams.n` must be a power of two, at least 2, got N"
//     "`crypto.kdfparams` n, r, p break scrypt's rules"  (r or p is 0)
//     "`crypto.kdfparams` n, r, p exceed the supported cost"
//   (RFC 7914's N < 2^(16 r) is not required: geth's older files break it)
//   pbkdf2: missing c, dklen, prf, salt (in this order); then
//     "unsupported `crypto.kdfparams.prf`: expected hmac-sha256"
//     "bad hex in `crypto.kdfparams.salt`: ..."
//     "`crypto.kdfparams.dklen` must be from 32 to 64, got N"
//     "`crypto.kdfparams.c` must be from 1 to 10000000, got N"
//   "bad hex in `crypto.mac`: ...", "`crypto.mac` must be 32 bytes, got N"
//   "`address` must be 40 hexadecimal digits, \"0x\" optional"
// Tolerant where files in use differ: `Crypto` for `crypto`, an address in
// any case, with or without "0x", or none; members with other keys anywhere,
// of any value. Strict elsewhere: the document and its records are objects,
// hex fields have no prefix, numbers are integers. Reads nothing secret.
Result<V3Keystore> v3_keystore_from_json(std::string_view text);

// The values of a v3 file to write; all hex texts lowercase, no prefix.
struct V3Fields {
  std::string address;  // 40 hex digits, no "0x"
  std::string id;       // a version-4 UUID
  std::string ciphertext;
  std::string iv;
  V3Kdf kdf;
  uint32_t scrypt_n;           // scrypt: N itself
  uint32_t scrypt_r;           // scrypt
  uint32_t scrypt_p;           // scrypt
  uint32_t pbkdf2_iterations;  // pbkdf2: c
  uint32_t dklen;
  std::string salt;
  std::string mac;
};

// Returns the file text, one line with no whitespace, as the common clients
// lay it out: {"address", "crypto": {"cipher":"aes-128-ctr", "ciphertext",
// "cipherparams":{"iv"}, "kdf", "kdfparams", "mac"}, "id", "version":3},
// with kdfparams {"dklen","n","p","r","salt"} for scrypt and
// {"c","dklen","prf":"hmac-sha256","salt"} for pbkdf2. The fields' texts are
// JSON strings escaped as json/json_writer.h escapes them (the hex digits and
// UUIDs that the package makes need no escape, so they stand as they are).
// Never fails.
std::string v3_keystore_to_json(const V3Fields& fields);

}  // namespace tolvane
