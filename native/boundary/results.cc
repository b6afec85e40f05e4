#include "boundary/results.h"

#include <string_view>
#include <utility>

#include "boundary/errors.h"

namespace tolvane {

namespace {

std::string_view view_of(const std::string& text) { return text; }
std::string_view view_of(const SecretText& text) { return text.view(); }

}  // namespace

napi_value string_value(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  const napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &result);
  if (status != napi_ok) {
    deliver(env, BoundaryError(status, "Failed to convert native string into a JavaScript string"));
    return nullptr;
  }
  return result;
}

napi_value undefined_value(napi_env env) {
  napi_value result = nullptr;
  const napi_status status = napi_get_undefined(env, &result);
  if (status != napi_ok) {
    deliver(env, BoundaryError(status, "Failed to create napi undefined value"));
    return nullptr;
  }
  return result;
}

napi_value outcome_value(napi_env env, OperationOutcome&& outcome) {
  if (!outcome.ok()) {
    deliver(env, operation_failure(std::move(outcome).take_failure()));
    return nullptr;
  }
  const std::optional<ResultText>& text = outcome.value();
  if (!text) return undefined_value(env);
  return string_value(env, std::visit([](const auto& t) { return view_of(t); }, *text));
}

}  // namespace tolvane
