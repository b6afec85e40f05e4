// What an exported function's operation gives back, and how it becomes the
// call's JavaScript value.
#pragma once

#include <node_api.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "secrets/secret_text.h"

namespace tolvane {

// A result text: a private key, in a SecretText that is wiped when it is
// released, or a document or an address, which are public and stay in the
// std::string they were made in (no copy, on the path of a microsecond call).
using ResultText = std::variant<std::string, SecretText>;

// What an operation gives back: its result text, std::nullopt when the call
// returns undefined, or the operation's failure.
using OperationOutcome = Result<std::optional<ResultText>>;

// Returns the call's value for `outcome`: its text (exact bytes and length) as
// a new JavaScript string, or undefined for std::nullopt. On the operation's
// failure, or when the host cannot make the value, delivers the failure
// (errors.h) and returns null. Takes the failure's message out of `outcome`
// and copies nothing else; the caller releases `outcome`, and with it a key's
// text.
napi_value outcome_value(napi_env env, OperationOutcome&& outcome);

// Returns `text` (exact bytes and length) as a new JavaScript string, or,
// when the host cannot make it, delivers the failure and returns null.
napi_value string_value(napi_env env, std::string_view text);

// Returns undefined, or, when the host cannot give it, delivers the failure
// and returns null.
napi_value undefined_value(napi_env env);

}  // namespace tolvane
