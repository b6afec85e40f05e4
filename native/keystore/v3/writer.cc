#include <string>

#include "keystore/v3/file.h"

namespace tolvane {

std::string v3_keystore_to_json(const V3Fields& fields) {
  std::string out;
  out.reserve(512);
  const auto text = [&](const char* key, const std::string& value) {
    out += '"';
    out += key;
    out += "\":\"";
    out += value;
    out += '"';
  };
  const auto number = [&](const char* key, uint32_t value) {
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(value);
  };
  out += '{';
  text("address", fields.address);
  out += ",\"crypto\":{";
  text("cipher", "aes-128-ctr");
  out += ',';
  text("ciphertext", fields.ciphertext);
  out += ",\"cipherparams\":{";
  text("iv", fields.iv);
  out += "},";
  if (fields.kdf == V3Kdf::kScrypt) {
    text("kdf", "scrypt");
    out += ",\"kdfparams\":{";
    number("dklen", fields.dklen);
    out += ',';
    number("n", fields.scrypt_n);
    out += ',';
    number("p", fields.scrypt_p);
    out += ',';
    number("r", fields.scrypt_r);
  } else {
    text("kdf", "pbkdf2");
    out += ",\"kdfparams\":{";
    number("c", fields.pbkdf2_iterations);
    out += ',';
    number("dklen", fields.dklen);
    out += ',';
    text("prf", "hmac-sha256");
  }
  out += ',';
  text("salt", fields.salt);
  out += "},";
  text("mac", fields.mac);
  out += "},";
  text("id", fields.id);
  out += ",\"version\":3}";
  return out;
}

}  // namespace tolvane
