/*
 * Takes a callback's arguments from the host and turns a string argument into a SecretText, first
 * measuring its UTF-8 length, then copying with that length. If either step fails, a description
 * of the value goes into the error message.
 */
#include "boundary/intake.h"

#include <string_view>
#include <utility>

#include "boundary/utf8_text.h"

namespace tolvane {

namespace {

// The native type that an argument is converted into, as the message names it.
constexpr std::string_view kTarget = "std::string";

// For the number 42, read_argument's first opening and kFull give "Failed to convert JavaScript
// value `Number 42 ` into std::string"; kKindOnly shows just "Number".
BoundaryError conversion_failure(napi_env env, napi_value value, Disclosure disclosure,
                                 napi_status status, std::string_view opening) {
  std::string description;
  if (std::optional<BoundaryError> failure = describe_value(env, value, disclosure, &description)) {
    return std::move(*failure);
  }
  std::string message(opening);
  message += description;
  message += "` into ";
  message += kTarget;
  return BoundaryError(status, std::move(message));
}

}  // namespace

std::optional<BoundaryError> fetch_arguments(napi_env env, napi_callback_info info,
                                             std::size_t count, napi_value* values) {
  // The host takes room as the capacity of values and fills missing slots with undefined, so an
  // omitted argument passes here and is rejected at conversion.
  std::size_t room = count;
  const napi_status status = napi_get_cb_info(env, info, &room, values, nullptr, nullptr);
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
  status = utf8_copy(env, value, length, text);
  if (status != napi_ok) {
    return conversion_failure(env, value, disclosure, status, "Failed to convert napi `");
  }
  return std::nullopt;
}

}  // namespace tolvane
