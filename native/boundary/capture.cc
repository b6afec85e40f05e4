#include "boundary/capture.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "boundary/utf8_text.h"

namespace tolvane {

namespace {

// Module API version 8 refuses references to primitives other than symbols. A
// string or number thrown by a toJSON method must still arrive as an Error
// carrying its text, so those are described without a reference.
bool can_be_referenced(napi_env env, napi_value value) {
  napi_valuetype kind = napi_undefined;
  // A host that cannot tell the kind gets asked for the reference all the same.
  if (napi_typeof(env, value, &kind) != napi_ok) return true;
  return kind == napi_object || kind == napi_function || kind == napi_symbol;
}

// The thrown value's string form, or empty. Coercing runs JavaScript (toString)
// and fails outright for a symbol; whatever that leaves pending is dropped so
// that it does not replace the value being reported.
std::string string_form(napi_env env, napi_value value) {
  std::string text;
  napi_value coerced = nullptr;
  if (napi_coerce_to_string(env, value, &coerced) != napi_ok ||
      read_utf8(env, coerced, &text) != napi_ok) {
    discard_pending_exception(env);
    return std::string();
  }
  return text;
}

}  // namespace

void discard_pending_exception(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok) std::abort();
  if (!pending) return;
  napi_value dropped = nullptr;
  if (napi_get_and_clear_last_exception(env, &dropped) != napi_ok) std::abort();
}

BoundaryError capture_thrown_value(napi_env env) {
  napi_value thrown = nullptr;
  if (napi_get_and_clear_last_exception(env, &thrown) != napi_ok) std::abort();

  napi_ref held = nullptr;
  if (can_be_referenced(env, thrown)) {
    const napi_status status = napi_create_reference(env, thrown, 1, &held);
    if (status != napi_ok) return BoundaryError(status, "Create Error reference failed");
  }
  return BoundaryError(napi_generic_failure, string_form(env, thrown), held);
}

}  // namespace tolvane
