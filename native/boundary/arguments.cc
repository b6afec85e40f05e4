/*
 * Turns the JavaScript arguments of a call into owned UTF-8 texts, or into one error for the first
 * value rejected. The handles from fetch_arguments go through read_arguments to read_argument,
 * which measures each string and then copies it. Only when one of those steps fails does
 * conversion_failure build a message, and the argument's Disclosure decides how much of the value
 * goes into it. Errors come back as return values, and a failure while describing a value replaces
 * the rejection itself.
 */
#include "boundary/arguments.h"

#include <string>
#include <string_view>
#include <utility>

#include "boundary/utf8_text.h"

namespace tolvane {

namespace {

// The native type that an argument is converted into, as the message names it.
constexpr std::string_view kTarget = "std::string";

// The name of `kind` as napi_typeof reports it; "Unknown" for a kind this
// switch does not know.
std::string_view kind_name(napi_valuetype kind) {
  switch (kind) {
    case napi_undefined:
      return "Undefined";
    case napi_null:
      return "Null";
    case napi_boolean:
      return "Boolean";
    case napi_number:
      return "Number";
    case napi_string:
      return "String";
    case napi_symbol:
      return "Symbol";
    case napi_object:
      return "Object";
    case napi_function:
      return "Function";
    case napi_external:
      return "External";
    case napi_bigint:
      return "BigInt";
  }
  return "Unknown";
}

// The value's string coercion. Used only for booleans, numbers and bigints,
// whose coercion runs no JavaScript.
std::optional<BoundaryError> value_text(napi_env env, napi_value value, std::string* text) {
  napi_value coerced = nullptr;
  napi_status status = napi_coerce_to_string(env, value, &coerced);
  // Runs only if the coercion worked, so the single check below covers both steps and reports the
  // status of the one that failed.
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
  // JSON.stringify does not use its receiver, so undefined will do.
  status = napi_get_undefined(env, &receiver);
  if (status != napi_ok) return BoundaryError(status, std::string());
  status = napi_call_function(env, receiver, stringify, 1, &value, &result);
  // This call can run toJSON methods and getters, and it throws on a cycle or a nested BigInt. Its
  // failure therefore goes through script_call_failure and not, like the look-ups above, into a
  // plain status.
  if (status != napi_ok) return script_call_failure(env, status);
  // JSON.stringify gives undefined for some objects; that fails here as StringExpected.
  status = read_utf8(env, result, text);
  if (status != napi_ok) return BoundaryError(status, std::string());
  return std::nullopt;
}

// The function's `name` property as a string, "anonymous" when empty.
std::optional<BoundaryError> function_name(napi_env env, napi_value function, std::string* name) {
  napi_value property = nullptr;
  napi_status status = napi_get_named_property(env, function, "name", &property);
  // `name` may be a getter that throws, hence script_call_failure here too. A `name` redefined as
  // something other than a string gets past this and fails at the read below.
  if (status != napi_ok) return script_call_failure(env, status);
  status = read_utf8(env, property, name);
  if (status != napi_ok) return BoundaryError(status, std::string());
  if (name->empty()) *name = "anonymous";
  return std::nullopt;
}

// The description of `value` under `disclosure` (arguments.h), or the failure
// of a step. *description is unspecified after a failure.
std::optional<BoundaryError> describe_value(napi_env env, napi_value value, Disclosure disclosure,
                                            std::string* description) {
  napi_valuetype kind = napi_undefined;
  const napi_status status = napi_typeof(env, value, &kind);
  if (status != napi_ok) return BoundaryError(status, std::string());
  const std::string_view name = kind_name(kind);
  // Must stay ahead of the switch: the branches below copy content into the message and may run
  // JavaScript, which a value that may be secret must not reach.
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
    // Symbols belong here because coercing one to a string throws. A string arrives only when its
    // length was read but its copy failed, and even under kFull its text is not shown.
    default:
      *description = name;
      break;
  }
  return failure;
}

BoundaryError conversion_failure(napi_env env, napi_value value, Disclosure disclosure,
                                 napi_status status, std::string_view opening) {
  std::string description;
  // A failed description wins: the caller's `status` and `opening` are then dropped.
  if (std::optional<BoundaryError> failure = describe_value(env, value, disclosure, &description)) {
    return std::move(*failure);
  }
  // `opening` ends with the backtick that is closed below. The number 42 under kFull gives "Failed
  // to convert JavaScript value `Number 42 ` into std::string"; under kKindOnly the quoted part is
  // just `Number`.
  std::string message(opening);
  message += description;
  message += "` into ";
  message += kTarget;
  return BoundaryError(status, std::move(message));
}

}  // namespace

std::optional<BoundaryError> fetch_arguments(napi_env env, napi_callback_info info,
                                             ArgumentValues* values, void** data) {
  // Goes in as the capacity of the array and comes back as the number of arguments passed. That
  // count is not used: a missing argument is undefined, which read_argument rejects as a
  // non-string.
  std::size_t room = values->size();
  const napi_status status = napi_get_cb_info(env, info, &room, values->data(), nullptr, data);
  if (status != napi_ok) return BoundaryError(status, "Failed to initialize napi function call.");
  return std::nullopt;
}

std::optional<BoundaryError> read_argument(napi_env env, napi_value value, Disclosure disclosure,
                                           SecretText* text) {
  std::size_t length = 0;
  napi_status status = utf8_length(env, value, &length);
  if (status != napi_ok) {
    return conversion_failure(env, value, disclosure, status,
                              "Failed to convert JavaScript value `");
  }
  // JavaScript strings are immutable, so the length measured above still holds for the copy.
  status = utf8_copy(env, value, length, text);
  if (status != napi_ok) {
    return conversion_failure(env, value, disclosure, status, "Failed to convert napi `");
  }
  return std::nullopt;
}

std::optional<BoundaryError> read_arguments(napi_env env, const ArgumentValues& values,
                                            std::span<const Disclosure> disclosure,
                                            ArgumentStrings* texts) {
  // The bound is the function's own argument count, so undefined in later slots is not rejected.
  // After a failure at slot i, the texts before it stay filled.
  for (std::size_t i = 0; i < disclosure.size(); ++i) {
    if (std::optional<BoundaryError> failure =
            read_argument(env, values[i], disclosure[i], &(*texts)[i])) {
      return failure;
    }
  }
  return std::nullopt;
}

}  // namespace tolvane
