#include "boundary/module.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "boundary/errors.h"
#include "platform/stack_wipe.h"

namespace tolvane {

namespace {

// True when one of the entry's arguments may hold a secret (a password or a
// key text), which is what its disclosure says.
bool takes_secret(const ExportEntry& entry) {
  for (std::size_t i = 0; i < entry.argument_count; ++i) {
    if (entry.disclosure[i] == Disclosure::kKindOnly) return true;
  }
  return false;
}

// The callback of every function register_exports makes. Its entry is the
// function's data, which comes with the arguments in the one napi_get_cb_info
// call, so any table can register and nothing is looked up per call.
// noexcept: nothing thrown in native code may cross into the host; should
// anything escape, the process ends.
napi_value export_callback(napi_env env, napi_callback_info info) noexcept {
  ArgumentValues values{};
  void* data = nullptr;
  if (std::optional<BoundaryError> failure = fetch_arguments(env, info, &values, &data)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  const ExportEntry& entry = *static_cast<const ExportEntry*>(data);

  ArgumentStrings arguments;
  const std::span<const Disclosure> disclosure(entry.disclosure.data(), entry.argument_count);
  if (std::optional<BoundaryError> failure = read_arguments(env, values, disclosure, &arguments)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }

  OperationOutcome outcome = entry.run(arguments);
  // The operation's frames lie below this one: whatever of a password, a
  // derived key or a key's digits the code under it left there (the hashing
  // inside scrypt, the hexadecimal writing) is cleared before JavaScript runs.
  // Only where a secret came in: reading an address stays a microsecond call.
  if (takes_secret(entry)) scrub_stack();
  // The outcome, and with it a key's text, is released (wiped) on return.
  return outcome_value(env, std::move(outcome));
}

}  // namespace

napi_value register_exports(napi_env env, napi_value exports,
                            std::span<const ExportEntry> table) noexcept {
  for (const ExportEntry& entry : table) {
    napi_value function = nullptr;
    // The host hands the data pointer back unchanged and the callback only
    // reads through it, so the entry stays const.
    void* data = const_cast<ExportEntry*>(&entry);
    napi_callback callback = entry.callback != nullptr ? entry.callback : export_callback;
    napi_status status = napi_create_function(env, entry.js_name, std::strlen(entry.js_name),
                                              callback, data, &function);
    if (status != napi_ok) {
      deliver(env, BoundaryError(status, "Failed to register function `" +
                                             std::string(entry.native_name) + "`"));
      continue;
    }
    status = napi_set_named_property(env, exports, entry.js_name, function);
    if (status != napi_ok) {
      deliver(env, BoundaryError(status,
                                 "Failed to register export `" + std::string(entry.js_name) + "`"));
    }
  }
  return exports;
}

}  // namespace tolvane
