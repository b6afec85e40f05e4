/*
 * Turns the text of a keystore file into a checked record in two stages. The first walks the JSON
 * once through nested member callbacks and fills a RawV3 with optional values, failing on syntax,
 * wrong JSON types, negative numbers and repeated fields. The second starts only when the whole
 * text has been read: it looks for missing fields, then decodes and judges the values in a fixed
 * order. That order decides which failure a file with several faults reports, and a fault of the
 * first stage comes before one of the second.
 */
#include <bit>
#include <optional>
#include <string>
#include <utility>

#include "base/digits.h"
#include "crypto/hex.h"
#include "crypto/scrypt.h"
#include "json/json_reader.h"
#include "keystore/v3/file.h"

namespace tolvane {
namespace {

// The members of a v3 file that are read, each absent until seen. Numbers
// are kept at full width and judged after the JSON is read.
struct RawKdfParams {
  // An empty optional means that the key was not seen, which keeps a 0 in the file distinct from
  // an absent member: r = 0 breaks a rule, no r is a missing field.
  std::optional<uint64_t> n, r, p, c, dklen;
  std::optional<std::string> salt, prf;
};

struct RawV3 {
  std::optional<uint64_t> version;
  std::optional<std::string> address;
  // An object has no value of its own to test, so a flag records that it was seen. An empty
  // `crypto` object is then reported as lacking `crypto.cipher`, not `crypto`.
  bool has_crypto = false;
  std::optional<std::string> cipher, ciphertext, iv, kdf, mac;
  bool has_cipherparams = false;
  bool has_kdfparams = false;
  RawKdfParams kdfparams;
};

// The field's path in backquotes, as messages name it. Built by appending:
// g++ 12 warns (-Wrestrict, wrongly) on a one-byte literal joined to a
// temporary string.
std::string quoted(std::string_view path) {
  std::string text;
  text.reserve(path.size() + 2);
  text += '`';
  text += path;
  text += '`';
  return text;
}

// Added once, by v3_keystore_from_json, so the nested readers pass their failures up unchanged.
Failure json_failure(Failure failure) {
  return fail("invalid v3 keystore json: " + failure.message);
}

// Sets `out` only after a complete read, so a failure leaves it as it was. The first byte of the
// value is enough to tell a wrong type, which lets the message name the field.
Status read_text(JsonReader& in, std::string_view path, std::optional<std::string>& out) {
  const int next = in.peek();
  if (next == JsonReader::kEnd) return in.fail_here("EOF while parsing a value");
  if (next != '"') return in.invalid_type("a string (" + quoted(path) + ")");
  std::string text;
  if (Status read = in.read_string(text); !read) return read;
  out = std::move(text);
  return {};
}

Status read_unsigned(JsonReader& in, std::string_view path, std::optional<uint64_t>& out) {
  const std::string expecting = "an unsigned integer (" + quoted(path) + ")";
  const int next = in.peek();
  if (next == JsonReader::kEnd) return in.fail_here("EOF while parsing a value");
  // A minus sign passes here so that -1 is read as a number and refused below as a wrong value,
  // not as a wrong type.
  if (next != '-' && !is_decimal_digit(next)) return in.invalid_type(expecting);
  Result<JsonNumber> read = in.read_number();
  if (!read) return std::move(read).take_failure();
  const JsonNumber& number = read.value();
  if (number.kind == JsonNumber::Kind::kDouble) {
    return in.fail_here("invalid type: " + json_number_found_text(number) + ", expected " +
                        expecting);
  }
  if (number.kind == JsonNumber::Kind::kNegative) {
    return in.fail_here("invalid value: " + json_number_found_text(number) + ", expected " +
                        expecting);
  }
  // Neither a double nor a negative number gets this far, so the magnitude is the value. Its range
  // is judged in the second stage.
  out = number.magnitude;
  return {};
}

// Reads the object whose '{' is the next byte, handing each member's key to
// `member` once the ':' after it is consumed. `member` reads the value and
// returns true, or returns false for a key it does not know, whose value is
// then skipped. `seen` tells whether a known key already had its value, so
// that a repeat fails before its value is read.
template <class Member, class Seen>
Status read_object(JsonReader& in, std::string_view path, Member member, Seen seen) {
  const int opening = in.peek();
  if (opening == JsonReader::kEnd) return in.fail_here("EOF while parsing a value");
  if (opening != '{') {
    // An empty path stands for the document itself, which has no field name to show.
    const std::string what = path.empty() ? std::string("the file") : quoted(path);
    return in.invalid_type("a JSON object (" + what + ")");
  }
  in.advance();
  std::string scratch;
  for (bool first = true;; first = false) {
    Result<bool> more = in.next_member(first);
    if (!more) return std::move(more).take_failure();
    if (!more.value()) break;
    Result<std::string_view> read_key = in.read_key(scratch);
    if (!read_key) return std::move(read_key).take_failure();
    const std::string key(read_key.value());
    // Only keys that the caller reads can be repeats here: `seen` is false for an unknown key, so
    // a file may hold the same unknown member twice.
    if (seen(key)) {
      // Both spellings share one flag, so `crypto` followed by `Crypto` fails under the lowercase
      // name. The path gives the rest: a second `iv` is reported as `crypto.cipherparams.iv`, a
      // second `version` without a leading dot.
      const std::string field = key == "Crypto" ? "crypto" : key;
      return in.fail_here("duplicate field `" + std::string(path) + (path.empty() ? "" : ".") +
                          field + "`");
    }
    if (Status colon = in.member_colon(); !colon) return colon;
    Result<bool> known = member(key);
    if (!known) return std::move(known).take_failure();
    if (!known.value()) {
      if (Status skipped = in.skip_value(); !skipped) return skipped;
    }
  }
  in.advance();  // the '}'
  return {};
}

// Reads the members of both derivations whatever `kdf` says, as `kdf` may come later in the file.
// A scrypt file whose `c` is a string therefore still fails, although scrypt has no use for `c`.
Status read_kdfparams(JsonReader& in, RawKdfParams& out) {
  constexpr std::string_view kPath = "crypto.kdfparams";
  // Gives the slot of a numeric member, or null for another key. Both callbacks below look keys up
  // through this and `text`, so a key that one of them knows is known to the other; a new member
  // needs only a line here.
  auto number = [&](std::string_view key) -> std::optional<uint64_t>* {
    if (key == "n") return &out.n;
    if (key == "r") return &out.r;
    if (key == "p") return &out.p;
    if (key == "c") return &out.c;
    if (key == "dklen") return &out.dklen;
    return nullptr;
  };
  auto text = [&](std::string_view key) -> std::optional<std::string>* {
    if (key == "salt") return &out.salt;
    if (key == "prf") return &out.prf;
    return nullptr;
  };
  return read_object(
      in, kPath,
      [&](const std::string& key) -> Result<bool> {
        const std::string path = std::string(kPath) + "." + key;
        if (std::optional<uint64_t>* field = number(key)) {
          if (Status read = read_unsigned(in, path, *field); !read)
            return std::move(read).take_failure();
          return true;
        }
        if (std::optional<std::string>* field = text(key)) {
          if (Status read = read_text(in, path, *field); !read)
            return std::move(read).take_failure();
          return true;
        }
        return false;
      },
      [&](const std::string& key) {
        if (std::optional<uint64_t>* field = number(key)) return field->has_value();
        if (std::optional<std::string>* field = text(key)) return field->has_value();
        return false;
      });
}

Status read_crypto(JsonReader& in, RawV3& out) {
  auto text = [&](std::string_view key) -> std::optional<std::string>* {
    if (key == "cipher") return &out.cipher;
    if (key == "ciphertext") return &out.ciphertext;
    if (key == "kdf") return &out.kdf;
    if (key == "mac") return &out.mac;
    return nullptr;
  };
  return read_object(
      in, "crypto",
      [&](const std::string& key) -> Result<bool> {
        Status read;
        if (std::optional<std::string>* field = text(key)) {
          read = read_text(in, "crypto." + key, *field);
        } else if (key == "cipherparams") {
          read = read_object(
              in, "crypto.cipherparams",
              [&](const std::string& inner) -> Result<bool> {
                if (inner != "iv") return false;
                if (Status iv = read_text(in, "crypto.cipherparams.iv", out.iv); !iv) {
                  return std::move(iv).take_failure();
                }
                return true;
              },
              [&](const std::string& inner) { return inner == "iv" && out.iv.has_value(); });
          // A failed read ends the parse just below, so a flag set after one is never looked at.
          out.has_cipherparams = true;
        } else if (key == "kdfparams") {
          read = read_kdfparams(in, out.kdfparams);
          out.has_kdfparams = true;
        } else {
          return false;
        }
        if (!read) return std::move(read).take_failure();
        return true;
      },
      [&](const std::string& key) {
        if (std::optional<std::string>* field = text(key)) return field->has_value();
        if (key == "cipherparams") return out.has_cipherparams;
        if (key == "kdfparams") return out.has_kdfparams;
        return false;
      });
}

// Members such as `id` fall through to the unknown keys and are skipped, whatever their type.
Status read_document(JsonReader& in, RawV3& out) {
  return read_object(
      in, "",
      [&](const std::string& key) -> Result<bool> {
        Status read;
        if (key == "version") {
          read = read_unsigned(in, "version", out.version);
        } else if (key == "address") {
          read = read_text(in, "address", out.address);
        } else if (key == "crypto" || key == "Crypto") {
          read = read_crypto(in, out);
          out.has_crypto = true;
        } else {
          return false;
        }
        if (!read) return std::move(read).take_failure();
        return true;
      },
      [&](const std::string& key) {
        if (key == "version") return out.version.has_value();
        if (key == "address") return out.address.has_value();
        if (key == "crypto" || key == "Crypto") return out.has_crypto;
        return false;
      });
}

// The prefix of the second stage, where the values are judged; json_failure adds that of the
// first.
Failure invalid(std::string_view description) {
  return fail("invalid v3 keystore: " + std::string(description));
}

Failure missing(std::string_view field) {
  return invalid("missing field `" + std::string(field) + "`");
}

// Decodes the hex of `field` into exactly `out.size()` bytes.
Status decode_exact(std::string_view field, const std::string& text, std::span<uint8_t> out) {
  Result<std::vector<uint8_t>> bytes = hex_decode(text);
  if (!bytes) return invalid("bad hex in `" + std::string(field) + "`: " + bytes.error());
  // A ciphertext of 31 bytes gives "`crypto.ciphertext` must be 32 bytes (a private key), got 31".
  // Past this test the copy fills `out` exactly.
  if (bytes.value().size() != out.size()) {
    return invalid(quoted(field) + " must be " + std::to_string(out.size()) + " bytes" +
                   (field == "crypto.ciphertext" ? " (a private key)" : "") + ", got " +
                   std::to_string(bytes.value().size()));
  }
  std::copy(bytes.value().begin(), bytes.value().end(), out.begin());
  return {};
}

// Unlike the fields of fixed size, the salt keeps whatever length the file gives it.
Result<std::vector<uint8_t>> decode_salt(const std::string& text) {
  Result<std::vector<uint8_t>> bytes = hex_decode(text);
  if (!bytes) return invalid("bad hex in `crypto.kdfparams.salt`: " + bytes.error());
  return bytes;
}

// Compares the full 64-bit value, so 2^32 + 32 is refused and not cut down to 32.
Status check_dklen(uint64_t dklen) {
  if (dklen < kV3DerivedKeyLength || dklen > kV3MaxDerivedKeyLength) {
    return invalid("`crypto.kdfparams.dklen` must be from 32 to 64, got " + std::to_string(dklen));
  }
  return {};
}

Result<V3Derivation> scrypt_derivation(const RawKdfParams& raw) {
  // The two arrays run in parallel, and their order is the order in which missing members are
  // reported.
  constexpr std::string_view kNames[] = {"n", "r", "p", "dklen"};
  const std::optional<uint64_t>* fields[] = {&raw.n, &raw.r, &raw.p, &raw.dklen};
  for (size_t i = 0; i < 4; ++i) {
    if (!fields[i]->has_value()) return missing("crypto.kdfparams." + std::string(kNames[i]));
  }
  if (!raw.salt) return missing("crypto.kdfparams.salt");
  Result<std::vector<uint8_t>> salt = decode_salt(*raw.salt);
  if (!salt) return std::move(salt).take_failure();
  if (Status dklen = check_dklen(*raw.dklen); !dklen) return std::move(dklen).take_failure();
  const uint64_t n = *raw.n;
  // Nothing is rounded here, unlike in open_keystore: 262143 is refused, where that function would
  // take it as 2^17.
  if (n < 2 || !std::has_single_bit(n)) {
    return invalid("`crypto.kdfparams.n` must be a power of two, at least 2, got " +
                   std::to_string(n));
  }
  // For a power of two the trailing zeros are the exponent: 262144 gives 18.
  const unsigned log2_n = static_cast<unsigned>(std::countr_zero(n));
  // The format's rule is looser than RFC 7914's: files in use (geth's older
  // ones, n = 2^18 with r = 1) break its N < 2^(16 r), which the derivation
  // does not need (crypto/scrypt.h). Beyond n, r and p must be at least 1.
  if (*raw.r < 1 || *raw.p < 1) return invalid("`crypto.kdfparams` n, r, p break scrypt's rules");
  // The same caps as for our own documents, before anything is allocated.
  if (*raw.r > UINT32_MAX || *raw.p > UINT32_MAX ||
      !scrypt_within_limits(log2_n, static_cast<uint32_t>(*raw.r), static_cast<uint32_t>(*raw.p))) {
    // The range tests stand first in the condition, so the casts after them never cut a value: r =
    // 2^32 + 8 is refused, not judged as 8.
    return invalid("`crypto.kdfparams` n, r, p exceed the supported cost");
  }
  // The 0 is the PBKDF2 iteration count, which derive_v3_key does not read for scrypt.
  return V3Derivation{V3Kdf::kScrypt,
                      log2_n,
                      static_cast<uint32_t>(*raw.r),
                      static_cast<uint32_t>(*raw.p),
                      0,
                      std::move(salt).value()};
}

Result<V3Derivation> pbkdf2_derivation(const RawKdfParams& raw) {
  // Presence is settled for all four members before a value is judged: a file with another prf and
  // no salt is told of the missing salt.
  if (!raw.c) return missing("crypto.kdfparams.c");
  if (!raw.dklen) return missing("crypto.kdfparams.dklen");
  if (!raw.prf) return missing("crypto.kdfparams.prf");
  if (!raw.salt) return missing("crypto.kdfparams.salt");
  if (*raw.prf != "hmac-sha256")
    return invalid("unsupported `crypto.kdfparams.prf`: expected hmac-sha256");
  Result<std::vector<uint8_t>> salt = decode_salt(*raw.salt);
  if (!salt) return std::move(salt).take_failure();
  if (Status dklen = check_dklen(*raw.dklen); !dklen) return std::move(dklen).take_failure();
  // The cap is far below 2^32, so the cast to 32 bits below keeps the count exact.
  if (*raw.c < 1 || *raw.c > kV3MaxPbkdf2Iterations) {
    return invalid("`crypto.kdfparams.c` must be from 1 to 10000000, got " +
                   std::to_string(*raw.c));
  }
  // The three zeros are scrypt's log2_n, r and p, unused for this derivation.
  return V3Derivation{V3Kdf::kPbkdf2,         0, 0, 0, static_cast<uint32_t>(*raw.c),
                      std::move(salt).value()};
}

// The 20 bytes of an address text: 40 hex digits in any case, after an
// optional "0x". Addresses are public: ordinary branches.
Result<std::array<uint8_t, 20>> decode_address(std::string_view text) {
  if (text.substr(0, 2) == "0x") text.remove_prefix(2);
  Result<std::vector<uint8_t>> bytes = hex_decode(text);
  // One message covers bad hex and a wrong length: 38 digits decode to 19 bytes and get the same
  // answer as a stray letter.
  if (!bytes || bytes.value().size() != 20) {
    return invalid("`address` must be 40 hexadecimal digits, \"0x\" optional");
  }
  std::array<uint8_t, 20> address{};
  std::copy(bytes.value().begin(), bytes.value().end(), address.begin());
  return address;
}

// Looks for the members outside `kdfparams` first, then judges values. A version 1 file without a
// `mac` is therefore reported as lacking `crypto.mac`, not for its version.
Result<V3Keystore> check(const RawV3& raw) {
  if (!raw.version) return missing("version");
  if (!raw.has_crypto) return missing("crypto");
  if (!raw.cipher) return missing("crypto.cipher");
  if (!raw.ciphertext) return missing("crypto.ciphertext");
  if (!raw.has_cipherparams) return missing("crypto.cipherparams");
  if (!raw.iv) return missing("crypto.cipherparams.iv");
  if (!raw.kdf) return missing("crypto.kdf");
  if (!raw.has_kdfparams) return missing("crypto.kdfparams");
  if (!raw.mac) return missing("crypto.mac");
  if (*raw.version != 3) {
    return invalid("`version` is " + std::to_string(*raw.version) + ", expected 3");
  }

  V3Keystore record{};
  if (*raw.cipher != "aes-128-ctr")
    return invalid("unsupported `crypto.cipher`: expected aes-128-ctr");
  if (Status ciphertext = decode_exact("crypto.ciphertext", *raw.ciphertext, record.ciphertext);
      !ciphertext) {
    return std::move(ciphertext).take_failure();
  }
  if (Status iv = decode_exact("crypto.cipherparams.iv", *raw.iv, record.iv); !iv) {
    return std::move(iv).take_failure();
  }
  // The members of `kdfparams` can be judged only once the kdf is known, so a missing salt is
  // reported after a bad iv but before bad hex in the MAC.
  Result<V3Derivation> derivation =
      *raw.kdf == "scrypt" ? scrypt_derivation(raw.kdfparams)
      : *raw.kdf == "pbkdf2"
          ? pbkdf2_derivation(raw.kdfparams)
          : Result<V3Derivation>(invalid("unsupported `crypto.kdf`: expected scrypt or pbkdf2"));
  if (!derivation) return std::move(derivation).take_failure();
  record.derivation = std::move(derivation).value();
  if (Status mac = decode_exact("crypto.mac", *raw.mac, record.mac); !mac) {
    return std::move(mac).take_failure();
  }
  // Optional, but not ignored: an address that is present and malformed refuses the whole file. It
  // is not compared with the sealed key here, which takes the password to learn.
  if (raw.address) {
    Result<std::array<uint8_t, 20>> address = decode_address(*raw.address);
    if (!address) return std::move(address).take_failure();
    record.address = address.value();
  }
  return record;
}

}  // namespace

Result<V3Keystore> v3_keystore_from_json(std::string_view text) {
  JsonReader in(text);
  RawV3 raw;
  if (Status read = read_document(in, raw); !read)
    return json_failure(std::move(read).take_failure());
  // Text after the closing brace fails the first stage, so it is reported even when the object
  // also lacks fields.
  if (in.peek() != JsonReader::kEnd)
    return json_failure(in.fail_at_next_byte("trailing characters"));
  // The record holds its own bytes, so it does not depend on `text` or `raw` after the return.
  return check(raw);
}

}  // namespace tolvane
