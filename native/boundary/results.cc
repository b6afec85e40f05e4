/*
 * Turns what an operation gave back into the JavaScript value of its call. outcome_value delivers
 * an operation's failure or hands the value to operation_value, which picks the host call by the
 * variant's alternative. The inner functions return a host failure and the outer ones deliver it
 * and give null, so one failure is not delivered twice.
 */
#include "boundary/results.h"

#include <string_view>
#include <utility>

#include "boundary/errors.h"
#include "boundary/signer_handle.h"

namespace tolvane {

namespace {

constexpr const char* kStringFailure = "Failed to convert native string into a JavaScript string";

std::optional<BoundaryError> text_value(napi_env env, std::string_view text, napi_value* value) {
  const napi_status status = napi_create_string_utf8(env, text.data(), text.size(), value);
  if (status != napi_ok) return BoundaryError(status, kStringFailure);
  return std::nullopt;
}

}  // namespace

napi_value string_value(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  if (std::optional<BoundaryError> failure = text_value(env, text, &result)) {
    deliver(env, std::move(*failure));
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

std::optional<BoundaryError> operation_value(napi_env env, OperationValue&& result,
                                             napi_value* value) {
  // Needs a mutable pointer because the wallet is moved out of `result`; the text alternatives are
  // only read and stay with the caller.
  if (UnlockedWallet* wallet = std::get_if<UnlockedWallet>(&result)) {
    return make_signer_handle(env, std::move(*wallet), value);
  }
  if (const std::string* text = std::get_if<std::string>(&result)) {
    return text_value(env, *text, value);
  }
  // The host copies straight from the view, so no std::string that would go unwiped is made on the
  // way.
  if (const SecretText* text = std::get_if<SecretText>(&result)) {
    return text_value(env, text->view(), value);
  }
  // Reached for std::monostate; a new alternative without its own branch above would also come out
  // as undefined.
  const napi_status status = napi_get_undefined(env, value);
  if (status != napi_ok) return BoundaryError(status, "Failed to create napi undefined value");
  return std::nullopt;
}

napi_value outcome_value(napi_env env, OperationOutcome&& outcome) {
  if (!outcome.ok()) {
    deliver(env, operation_failure(std::move(outcome).take_failure()));
    return nullptr;
  }
  napi_value value = nullptr;
  if (std::optional<BoundaryError> failure =
          operation_value(env, std::move(outcome).value(), &value)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  return value;
}

}  // namespace tolvane
