/*
 * Wraps two Node-API value constructors so that a failed status is delivered and the caller gets
 * null in place of a handle.
 */
#include "boundary/result_delivery.h"

#include "boundary/delivery.h"

namespace tolvane {

napi_value string_result(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  // The size is passed, so a U+0000 inside the text does not end it.
  const napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &result);
  if (status != napi_ok) {
    deliver(env, BoundaryError(status, "Failed to convert native string into a JavaScript string"));
    return nullptr;
  }
  return result;
}

napi_value undefined_result(napi_env env) {
  napi_value result = nullptr;
  const napi_status status = napi_get_undefined(env, &result);
  if (status != napi_ok) {
    deliver(env, BoundaryError(status, "Failed to create napi undefined value"));
    return nullptr;
  }
  return result;
}

}  // namespace tolvane
