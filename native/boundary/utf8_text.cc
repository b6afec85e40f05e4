#include "boundary/utf8_text.h"

#include <utility>

namespace tolvane {

napi_status utf8_length(napi_env env, napi_value value, std::size_t* length) {
  return napi_get_value_string_utf8(env, value, nullptr, 0, length);
}

napi_status utf8_copy(napi_env env, napi_value value, std::size_t length, SecretText* text) {
  // The host always writes a terminator, so it gets room for one more byte; the
  // count it reports excludes it and decides the text's length (never a NUL scan).
  SecretText bytes = SecretText::uninitialized(length + 1);
  std::size_t written = 0;
  const napi_status status =
      napi_get_value_string_utf8(env, value, bytes.data(), bytes.size(), &written);
  if (status != napi_ok) return status;
  bytes.truncate(written);
  *text = std::move(bytes);
  return napi_ok;
}

napi_status read_utf8(napi_env env, napi_value value, std::string* text) {
  std::size_t length = 0;
  const napi_status status = utf8_length(env, value, &length);
  if (status != napi_ok) return status;
  SecretText bytes;
  const napi_status copied = utf8_copy(env, value, length, &bytes);
  if (copied != napi_ok) return copied;
  text->assign(bytes.view());
  return napi_ok;
}

}  // namespace tolvane
