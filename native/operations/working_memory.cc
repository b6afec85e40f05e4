/*
 * Parses the given text for its derivation parameters and adds up the figures of derivations that
 * can overlap. Nothing is derived here, and text that does not parse counts 0 for its own
 * derivation.
 */
#include "operations/working_memory.h"

#include "keystore/keystore.h"
#include "keystore/open.h"
#include "keystore/seal.h"
#include "keystore/v3/derived_key.h"
#include "keystore/v3/seal.h"

namespace tolvane {

uint64_t sealing_memory() { return kSealMemory; }

uint64_t document_opening_memory(std::string_view document) {
  const Result<Keystore> read = keystore_from_json(document);
  return read ? open_keystore_memory(read.value()) : 0;
}

uint64_t change_password_memory(std::string_view document) {
  // An unreadable document still yields kSealMemory, not 0.
  return document_opening_memory(document) + kSealMemory;
}

uint64_t import_keystore_v3_memory(std::string_view v3_json) {
  const Result<V3Keystore> read = v3_keystore_from_json(v3_json);
  return read ? derive_v3_key_memory(read.value().derivation) + kSealMemory : 0;
}

uint64_t export_keystore_v3_memory(std::string_view document, V3Kdf kdf) {
  return document_opening_memory(document) + seal_v3_keystore_memory(kdf);
}

}  // namespace tolvane
