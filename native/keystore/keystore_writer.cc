/*
 * Drives one JsonWriter over a local string; the order of the calls is the field order of the
 * output, which the reader's array form and missing-field report also follow.
 */
#include "json/json_writer.h"
#include "keystore/keystore.h"

namespace tolvane {

std::string keystore_to_json(const Keystore& record) {
  const Crypto& crypto = record.crypto;
  const KdfParams& kdf = crypto.kdfparams;
  std::string out;
  // A starting capacity, not a limit: longer text makes the string grow.
  out.reserve(384);
  JsonWriter json(out);
  json.open_object();
  // Widened to uint64_t by the call, so version 3 comes out as a digit, not a raw byte.
  json.integer("version", record.version);
  json.text("id", record.id);
  json.text("address", record.address);
  json.open_object("crypto");
  json.text("cipher", crypto.cipher);
  json.text("ciphertext", crypto.ciphertext);
  json.open_object("cipherparams");
  json.text("iv", crypto.cipherparams.iv);
  json.text("tag", crypto.cipherparams.tag);
  json.close_object();
  json.text("kdf", crypto.kdf);
  json.open_object("kdfparams");
  json.integer("n", kdf.n);
  json.integer("r", kdf.r);
  json.integer("p", kdf.p);
  json.integer("dklen", kdf.dklen);
  json.text("salt", kdf.salt);
  // The three closes end kdfparams, crypto and the document, innermost first.
  json.close_object();
  json.close_object();
  json.close_object();
  return out;
}

}  // namespace tolvane
