// Reading a JavaScript string's UTF-8 bytes into a SecretText (arguments) or a
// std::string (descriptions of rejected values, which are no secret).
#pragma once

#include <node_api.h>

#include <cstddef>
#include <string>

#include "secrets/secret_text.h"

namespace tolvane {

// Asks the host for the UTF-8 length in bytes of the string `value`.
// Returns napi_ok and sets *length, or the host's status (StringExpected for a
// value that is not a string), leaving *length unspecified.
napi_status utf8_length(napi_env env, napi_value value, std::size_t* length);

// Copies the UTF-8 bytes of the string `value`, whose length utf8_length gave as
// `length`, into *text: exactly the bytes the host writes, U+0000 included,
// without the terminator, in a buffer of length + 1 bytes (not cleared
// first: the host writes them) that is wiped
// whole when the text is released (also when the copy fails). Returns napi_ok,
// or the host's status, leaving *text unchanged.
napi_status utf8_copy(napi_env env, napi_value value, std::size_t length, SecretText* text);

// utf8_length, then utf8_copy. Returns napi_ok or the status of the call that failed.
napi_status read_utf8(napi_env env, napi_value value, std::string* text);

}  // namespace tolvane
