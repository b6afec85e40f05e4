// Handing a successful call's result back to JavaScript.
#pragma once

#include <node_api.h>

#include <string_view>

namespace tolvane {

// Returns `text` (its exact bytes and length) as a new JavaScript string. On
// failure delivers that call's status with "Failed to convert native string into
// a JavaScript string" and returns null. The caller keeps `text` (and wipes it
// where it is secret).
napi_value string_result(napi_env env, std::string_view text);

// Returns the undefined value. On failure delivers that call's status with
// "Failed to create napi undefined value" and returns null.
napi_value undefined_result(napi_env env);

}  // namespace tolvane
