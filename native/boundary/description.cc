#include "boundary/description.h"

#include <string_view>

#include "boundary/capture.h"
#include "boundary/utf8_text.h"
#include "boundary/value_kind.h"

namespace tolvane {

namespace {

// The failure of a call that may have run JavaScript. A thrown value is captured.
// Some host calls report a throw as GenericFailure with the exception pending
// rather than as PendingException, so the pending state decides, not the status.
BoundaryError after_script_failure(napi_env env, napi_status status) {
  bool pending = false;
  if (status == napi_pending_exception ||
      (napi_is_exception_pending(env, &pending) == napi_ok && pending)) {
    return capture_thrown_value(env);
  }
  return BoundaryError(status, std::string());
}

// The value's string coercion. Used only for booleans, numbers and bigints,
// whose coercion runs no JavaScript.
std::optional<BoundaryError> value_text(napi_env env, napi_value value, std::string* text) {
  napi_value coerced = nullptr;
  napi_status status = napi_coerce_to_string(env, value, &coerced);
  if (status == napi_ok) status = read_utf8(env, coerced, text);
  if (status != napi_ok) return BoundaryError(status, std::string());
  return std::nullopt;
}

// The text of globalThis.JSON.stringify(value), looked up afresh each time.
std::optional<BoundaryError> json_text(napi_env env, napi_value value, std::string* text) {
  napi_value global = nullptr;
  napi_value json = nullptr;
  napi_value stringify = nullptr;
  napi_value receiver = nullptr;
  napi_value result = nullptr;
  napi_status status = napi_get_global(env, &global);
  if (status != napi_ok) return BoundaryError(status, "Failed to get the global object");
  status = napi_get_named_property(env, global, "JSON", &json);
  if (status != napi_ok) return BoundaryError(status, "Failed to get global JSON");
  status = napi_get_named_property(env, json, "stringify", &stringify);
  if (status != napi_ok) return BoundaryError(status, "Failed to get JSON.stringify");
  status = napi_get_undefined(env, &receiver);
  if (status != napi_ok) return BoundaryError(status, std::string());
  status = napi_call_function(env, receiver, stringify, 1, &value, &result);
  if (status != napi_ok) return after_script_failure(env, status);
  // JSON.stringify gives undefined for some objects; that fails here as StringExpected.
  status = read_utf8(env, result, text);
  if (status != napi_ok) return BoundaryError(status, std::string());
  return std::nullopt;
}

// The function's `name` property as a string, "anonymous" when empty.
std::optional<BoundaryError> function_name(napi_env env, napi_value function, std::string* name) {
  napi_value property = nullptr;
  napi_status status = napi_get_named_property(env, function, "name", &property);
  if (status != napi_ok) return after_script_failure(env, status);
  status = read_utf8(env, property, name);
  if (status != napi_ok) return BoundaryError(status, std::string());
  if (name->empty()) *name = "anonymous";
  return std::nullopt;
}

}  // namespace

std::optional<BoundaryError> describe_value(napi_env env, napi_value value, Disclosure disclosure,
                                            std::string* description) {
  napi_valuetype kind = napi_undefined;
  const napi_status status = napi_typeof(env, value, &kind);
  if (status != napi_ok) return BoundaryError(status, std::string());
  const std::string_view name = kind_name(kind);
  if (disclosure == Disclosure::kKindOnly) {
    *description = name;
    return std::nullopt;
  }

  std::string content;
  std::optional<BoundaryError> failure;
  switch (kind) {
    case napi_boolean:
    case napi_number:
    case napi_bigint:
      failure = value_text(env, value, &content);
      if (!failure) *description = std::string(name) + " " + content + " ";
      break;
    case napi_object:
      failure = json_text(env, value, &content);
      if (!failure) *description = "Object " + content;
      break;
    case napi_function:
      failure = function_name(env, value, &content);
      if (!failure) *description = "function " + content + "(..) ";
      break;
    default:
      *description = name;
      break;
  }
  return failure;
}

}  // namespace tolvane
