// Argument intake: a call's JavaScript arguments as owned UTF-8 texts.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <optional>
#include <string>

#include "boundary/boundary_error.h"
#include "boundary/description.h"
#include "operations/secret_text.h"

namespace tolvane {

// Fetches the first `count` argument handles of the call `info` into
// values[0 .. count-1]; the host fills missing ones with undefined and extra ones
// are never looked at. Returns no error, or the call's status with the message
// "Failed to initialize napi function call.".
std::optional<BoundaryError> fetch_arguments(napi_env env, napi_callback_info info,
                                             std::size_t count, napi_value* values);

// Reads the JavaScript string `value` into *text: its exact UTF-8 bytes, untrimmed,
// possibly empty, U+0000 kept. Nothing is coerced: any other value is rejected.
// Returns no error, or, for a rejected value, the host's status (StringExpected)
// with "Failed to convert JavaScript value `D` into std::string", D being the
// value's description under `disclosure` (boundary/description.h). If the host
// gives the length but then fails to copy the bytes, the message begins
// "Failed to convert napi `" instead. A failure while describing is returned in
// place of the conversion error. *text is unchanged after a failure.
std::optional<BoundaryError> read_argument(napi_env env, napi_value value, Disclosure disclosure,
                                           SecretText* text);

}  // namespace tolvane
