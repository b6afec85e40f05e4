#include "boundary/callbacks.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "boundary/delivery.h"
#include "boundary/intake.h"
#include "boundary/result_delivery.h"
#include "crypto/stack_wipe.h"

namespace tolvane {

namespace {

// The functions are made with no associated data, so each entry has a callback of
// its own that knows its entry by position. noexcept: nothing thrown in native
// code may cross into the host; should anything escape, the process ends.
template <std::size_t Index>
napi_value entry_callback(napi_env env, napi_callback_info info) noexcept {
  return call_export(env, info, kExportTable[Index]);
}

template <std::size_t... Index>
constexpr std::array<napi_callback, sizeof...(Index)> make_callbacks(
    std::index_sequence<Index...>) {
  return {{&entry_callback<Index>...}};
}

std::string_view view_of(const std::string& text) { return text; }
std::string_view view_of(const SecretText& text) { return text.view(); }

// True when one of the entry's arguments may hold a secret (a password or a
// key text), which is what its disclosure says.
bool takes_secret(const ExportEntry& entry) {
  for (std::size_t i = 0; i < entry.argument_count; ++i) {
    if (entry.disclosure[i] == Disclosure::kKindOnly) return true;
  }
  return false;
}

constexpr std::array<napi_callback, kExportCount> kCallbacks =
    make_callbacks(std::make_index_sequence<kExportCount>());

}  // namespace

napi_value call_export(napi_env env, napi_callback_info info, const ExportEntry& entry) noexcept {
  ArgumentStrings arguments;
  if (entry.argument_count > 0) {
    std::array<napi_value, 2> values{};
    if (std::optional<BoundaryError> failure =
            fetch_arguments(env, info, entry.argument_count, values.data())) {
      deliver(env, std::move(*failure));
      return nullptr;
    }
    for (std::size_t i = 0; i < entry.argument_count; ++i) {
      if (std::optional<BoundaryError> failure =
              read_argument(env, values[i], entry.disclosure[i], &arguments[i])) {
        deliver(env, std::move(*failure));
        return nullptr;
      }
    }
  }

  OperationOutcome outcome = entry.run(arguments);
  // The operation's frames lie below this one: whatever of a password, a
  // derived key or a key's digits the code under it left there (the hashing
  // inside scrypt, the hexadecimal writing) is cleared before JavaScript runs.
  // Only where a secret came in: reading an address stays a microsecond call.
  if (takes_secret(entry)) scrub_stack();
  if (!outcome.ok()) {
    deliver(env, operation_failure(std::move(outcome).take_failure()));
    return nullptr;
  }
  const std::optional<ResultText>& text = outcome.value();
  if (!text) return undefined_result(env);
  // The outcome, and with it a key's text, is released (wiped) on return.
  return string_result(env, std::visit([](const auto& t) { return view_of(t); }, *text));
}

napi_callback export_callback(std::size_t index) { return kCallbacks[index]; }

}  // namespace tolvane
