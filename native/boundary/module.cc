#include "boundary/module.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "boundary/errors.h"
#include "platform/stack_wipe.h"

namespace tolvane {

namespace {

// True when one of the row's arguments may hold a secret (a password or a
// key text), which is what its disclosure says.
bool takes_secret(const Operation& operation) {
  for (const Disclosure disclosure : read_disclosure(operation)) {
    if (disclosure == Disclosure::kKindOnly) return true;
  }
  return false;
}

// The callback of every function register_operations makes. Its row is the
// function's data, which comes with the arguments in the one napi_get_cb_info
// call, so any table can register and nothing is looked up per call.
// noexcept: nothing thrown in native code may cross into the host; should
// anything escape, the process ends.
napi_value operation_callback(napi_env env, napi_callback_info info) noexcept {
  ArgumentValues values{};
  void* data = nullptr;
  if (std::optional<BoundaryError> failure = fetch_arguments(env, info, &values, &data)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  const Operation& operation = *static_cast<const Operation*>(data);

  ArgumentStrings arguments;
  if (std::optional<BoundaryError> failure =
          read_arguments(env, values, read_disclosure(operation), &arguments)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }

  OperationOutcome outcome = operation.run(arguments, nullptr);
  // The operation's frames lie below this one: whatever of a password, a
  // derived key or a key's digits the code under it left there (the hashing
  // inside scrypt, the hexadecimal writing) is cleared before JavaScript runs.
  // Only where a secret came in: reading an address stays a microsecond call.
  if (takes_secret(operation)) scrub_stack();
  // The outcome, and with it a key's text, is released (wiped) on return.
  return outcome_value(env, std::move(outcome));
}

// Creates the function `js_name` with `callback` and `data` and sets it on
// `exports`, delivering a failed step.
void register_function(napi_env env, napi_value exports, const char* js_name,
                       std::string_view native_name, napi_callback callback, const void* data) {
  napi_value function = nullptr;
  // The host hands the data pointer back unchanged and the callback only
  // reads through it, so the row stays const.
  napi_status status = napi_create_function(env, js_name, std::strlen(js_name), callback,
                                            const_cast<void*>(data), &function);
  if (status != napi_ok) {
    deliver(env, BoundaryError(status,
                               "Failed to register function `" + std::string(native_name) + "`"));
    return;
  }
  status = napi_set_named_property(env, exports, js_name, function);
  if (status != napi_ok) {
    deliver(env, BoundaryError(status, "Failed to register export `" + std::string(js_name) + "`"));
  }
}

}  // namespace

napi_value register_operations(napi_env env, napi_value exports, std::span<const Operation> table,
                               Module module) noexcept {
  for (const Operation& operation : table) {
    if (operation.module != module || !operation.function) continue;
    register_function(env, exports, operation.js_name, operation.native_name, operation_callback,
                      &operation);
  }
  return exports;
}

napi_value register_callbacks(napi_env env, napi_value exports,
                              std::span<const CallbackEntry> table) noexcept {
  for (const CallbackEntry& entry : table) {
    register_function(env, exports, entry.js_name, entry.native_name, entry.callback, &entry);
  }
  return exports;
}

}  // namespace tolvane
