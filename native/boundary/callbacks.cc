#include "boundary/callbacks.h"

#include <array>
#include <optional>
#include <utility>

#include "boundary/delivery.h"
#include "boundary/intake.h"
#include "boundary/result_delivery.h"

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
  if (!outcome.ok()) {
    deliver(env, operation_failure(std::move(outcome).take_failure()));
    return nullptr;
  }
  std::optional<std::string>& text = outcome.value();
  if (!text) return undefined_result(env);
  return string_result(env, std::move(*text));
}

napi_callback export_callback(std::size_t index) { return kCallbacks[index]; }

}  // namespace tolvane
