// Fuzzes the writer, then the reader, with arbitrary record values: every
// text field may hold any bytes (quotes, backslashes, every control
// character, U+0000, non-ASCII) and every number any value of its type. What
// is written must read back as an equal record.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "keystore/keystore.h"

namespace {

std::string text_field(FuzzedDataProvider& input) { return input.ConsumeRandomLengthString(96); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  tolvane::Keystore record{};
  record.version = input.ConsumeIntegral<uint8_t>();
  record.crypto.kdfparams.n = input.ConsumeIntegral<uint32_t>();
  record.crypto.kdfparams.r = input.ConsumeIntegral<uint32_t>();
  record.crypto.kdfparams.p = input.ConsumeIntegral<uint32_t>();
  record.crypto.kdfparams.dklen = input.ConsumeIntegral<size_t>();
  record.id = text_field(input);
  record.address = text_field(input);
  record.crypto.cipher = text_field(input);
  record.crypto.ciphertext = text_field(input);
  record.crypto.cipherparams.iv = text_field(input);
  record.crypto.cipherparams.tag = text_field(input);
  record.crypto.kdf = text_field(input);
  record.crypto.kdfparams.salt = input.ConsumeRemainingBytesAsString();

  const std::string written = tolvane::keystore_to_json(record);
  tolvane::Result<tolvane::Keystore> read = tolvane::keystore_from_json(written);
  if (!read) std::abort();
  if (!(read.value() == record)) std::abort();
  return 0;
}
