#include "boundary/utf8_text.h"

#include <utility>

namespace tolvane {

napi_status utf8_length(napi_env env, napi_value value, std::size_t* length) {
  return napi_get_value_string_utf8(env, value, nullptr, 0, length);
}

napi_status utf8_copy(napi_env env, napi_value value, std::size_t length, std::string* text) {
  // The host always writes a terminator, so it gets room for one more byte; the
  // count it reports excludes it and decides the text's length (never a NUL scan).
  std::string bytes(length + 1, '\0');
  std::size_t written = 0;
  const napi_status status =
      napi_get_value_string_utf8(env, value, bytes.data(), bytes.size(), &written);
  if (status != napi_ok) return status;
  bytes.resize(written);
  *text = std::move(bytes);
  return napi_ok;
}

napi_status read_utf8(napi_env env, napi_value value, std::string* text) {
  std::size_t length = 0;
  const napi_status status = utf8_length(env, value, &length);
  if (status != napi_ok) return status;
  return utf8_copy(env, value, length, text);
}

}  // namespace tolvane
