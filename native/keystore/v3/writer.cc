/*
 * Writes V3Fields as v3 keystore JSON in a fixed member order. Texts must arrive already encoded,
 * and `kdf` alone decides which derivation parameters appear; those of the other kind are ignored.
 */
#include <string>

#include "json/json_writer.h"
#include "keystore/v3/file.h"

namespace tolvane {

std::string v3_keystore_to_json(const V3Fields& fields) {
  std::string out;
  out.reserve(512);
  JsonWriter json(out);
  json.open_object();
  json.text("address", fields.address);
  json.open_object("crypto");
  json.text("cipher", "aes-128-ctr");
  json.text("ciphertext", fields.ciphertext);
  json.open_object("cipherparams");
  json.text("iv", fields.iv);
  json.close_object();
  if (fields.kdf == V3Kdf::kScrypt) {
    json.text("kdf", "scrypt");
    json.open_object("kdfparams");
    json.integer("dklen", fields.dklen);
    json.integer("n", fields.scrypt_n);
    json.integer("p", fields.scrypt_p);
    json.integer("r", fields.scrypt_r);
  } else {
    json.text("kdf", "pbkdf2");
    json.open_object("kdfparams");
    json.integer("c", fields.pbkdf2_iterations);
    json.integer("dklen", fields.dklen);
    json.text("prf", "hmac-sha256");
  }
  // Both branches leave kdfparams open, so the salt lands inside it; the close that follows puts
  // `mac` back in crypto.
  json.text("salt", fields.salt);
  json.close_object();
  json.text("mac", fields.mac);
  json.close_object();
  json.text("id", fields.id);
  json.integer("version", 3);
  json.close_object();
  return out;
}

}  // namespace tolvane
