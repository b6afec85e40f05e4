// Fuzzes the keystore reader on arbitrary text. Besides surviving every input
// under the sanitizers, it checks two properties that hold for any input:
// a document that reads back writes to a text that reads to the same record
// (and writes identically again), and a refusal always ends with a position
// that lies inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "keystore/keystore.h"
#include "message_position.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tolvane::Result<tolvane::Keystore> read = tolvane::keystore_from_json(text);
  if (!read) {
    if (!position_within(read.error(), text)) std::abort();
    return 0;
  }
  const std::string written = tolvane::keystore_to_json(read.value());
  tolvane::Result<tolvane::Keystore> reread = tolvane::keystore_from_json(written);
  if (!reread || !(reread.value() == read.value())) std::abort();
  if (tolvane::keystore_to_json(reread.value()) != written) std::abort();
  return 0;
}
