/*
 * Turns a BoundaryError into the one exception JavaScript sees. It settles first whether an
 * exception is already pending, then whether the error holds a throwable Error, and builds a new
 * one only when neither does.
 */
#include "boundary/delivery.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "boundary/status.h"

namespace tolvane {

namespace {

// Returns the value behind the held reference (null if there is none or the host
// cannot give it) and deletes the reference.
napi_value release_held(napi_env env, BoundaryError* error) {
  napi_ref held = std::exchange(error->held_exception, nullptr);
  if (held == nullptr) return nullptr;
  napi_value value = nullptr;
  if (napi_get_reference_value(env, held, &value) != napi_ok) value = nullptr;
  // The value outlives the reference because the handle fetched above keeps it reachable in the
  // current handle scope.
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

}  // namespace

void deliver(napi_env env, BoundaryError error) {
  if (error.status == napi_pending_exception) {
    release_held(env, &error);
    return;
  }

  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok) std::abort();
  if (pending) {
    // napi_throw does not run while an exception is pending, so the earlier one is taken out
    // before it is thrown again.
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
  // Thrown values that are not Errors end here too: a toJSON that throws the string "boom" gives
  // code GenericFailure and message "boom".
  throw_new_error(env, status_name(error.status), error.message);
}

}  // namespace tolvane
