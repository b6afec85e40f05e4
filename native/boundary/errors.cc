#include "boundary/errors.h"

#include <array>
#include <cstdlib>

#include "boundary/utf8_text.h"

namespace tolvane {

namespace {

// Indexed by the status number. Codes past the end are ones this table does not
// know, so they are reported as "Unknown" rather than guessed at.
constexpr std::array<std::string_view, 23> kStatusNames = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};

// Returns the value behind the held reference (null if there is none or the host
// cannot give it) and deletes the reference.
napi_value release_held(napi_env env, BoundaryError* error) {
  napi_ref held = std::exchange(error->held_exception, nullptr);
  if (held == nullptr) return nullptr;
  napi_value value = nullptr;
  if (napi_get_reference_value(env, held, &value) != napi_ok) value = nullptr;
  napi_delete_reference(env, held);
  return value;
}

void throw_new_error(napi_env env, std::string_view code_text, const std::string& message) {
  napi_value code = nullptr;
  napi_value text = nullptr;
  napi_value error = nullptr;
  napi_create_string_utf8(env, code_text.data(), code_text.size(), &code);
  napi_create_string_utf8(env, message.data(), message.size(), &text);
  napi_create_error(env, code, text, &error);
  napi_throw(env, error);
}

// Clears any exception pending in `env`, dropping the value.
void discard_pending_exception(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok) std::abort();
  if (!pending) return;
  napi_value dropped = nullptr;
  if (napi_get_and_clear_last_exception(env, &dropped) != napi_ok) std::abort();
}

// Module API version 8 refuses references to primitives other than symbols. A
// string or number thrown by a toJSON method must arrive as an Error carrying
// its text all the same, so those are described without a reference.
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

std::string_view status_name(napi_status status) {
  // Compare as a wide integer: a host may hand back any number, negative included.
  const long long number = static_cast<long long>(status);
  if (number < 0 || number >= static_cast<long long>(kStatusNames.size())) return "Unknown";
  return kStatusNames[static_cast<std::size_t>(number)];
}

void deliver(napi_env env, BoundaryError error) {
  if (error.status == napi_pending_exception) {
    release_held(env, &error);
    return;
  }

  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok) std::abort();
  if (pending) {
    napi_value earlier = nullptr;
    if (napi_get_and_clear_last_exception(env, &earlier) != napi_ok) std::abort();
    release_held(env, &error);
    napi_throw(env, earlier);
    return;
  }

  napi_value held = release_held(env, &error);
  if (held != nullptr) {
    bool is_error = false;
    if (napi_is_error(env, held, &is_error) == napi_ok && is_error) {
      napi_throw(env, held);
      return;
    }
  }
  if (error.refusal_code != nullptr) {
    if (error.refusal_is_type_error) {
      napi_throw_type_error(env, error.refusal_code, error.message.c_str());
    } else {
      napi_throw_error(env, error.refusal_code, error.message.c_str());
    }
    return;
  }
  throw_new_error(env, status_name(error.status), error.message);
}

BoundaryError refusal(const char* code, std::string message, RefusalKind kind) {
  BoundaryError error(napi_invalid_arg, std::move(message));
  error.refusal_code = code;
  error.refusal_is_type_error = kind == RefusalKind::kTypeError;
  return error;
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

BoundaryError script_call_failure(napi_env env, napi_status status) {
  // Some host calls report a throw as GenericFailure with the exception pending
  // rather than as PendingException, so the pending state decides, not the status.
  bool pending = false;
  if (status == napi_pending_exception ||
      (napi_is_exception_pending(env, &pending) == napi_ok && pending)) {
    return capture_thrown_value(env);
  }
  return BoundaryError(status, std::string());
}

}  // namespace tolvane
