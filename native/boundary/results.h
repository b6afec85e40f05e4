// What an exported function's operation gives back, and how it becomes the
// call's JavaScript value.
#pragma once

#include <node_api.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "boundary/errors.h"
#include "operations/unlocked_wallet.h"
#include "secrets/secret_text.h"

namespace tolvane {

// What an operation gives back: nothing (the call returns undefined); a
// document or an address, which are public and stay in the std::string they
// were made in (no copy, on the path of a microsecond call); a private key's
// text, in a SecretText that is wiped when it is released; or an unlocked
// wallet, which becomes a signer handle.
using OperationValue = std::variant<std::monostate, std::string, SecretText, UnlockedWallet>;

// An operation's value or its failure.
using OperationOutcome = Result<OperationValue>;

// Makes into *value the JavaScript value of `result`: undefined, its text
// (exact bytes and length) as a new string, or the signer handle of a wallet
// (boundary/signer_handle.h), which takes the wallet over. Returns no error,
// or the failed host call's.
std::optional<BoundaryError> operation_value(napi_env env, OperationValue&& result,
                                             napi_value* value);

// Returns the call's value for `outcome`, as operation_value makes it. On the
// operation's failure, or when the host cannot make the value, delivers the
// failure (errors.h) and returns null. Takes the failure's message out of
// `outcome` and copies nothing else; the caller releases `outcome`, and with
// it a key's text.
napi_value outcome_value(napi_env env, OperationOutcome&& outcome);

// Returns `text` (exact bytes and length) as a new JavaScript string, or,
// when the host cannot make it, delivers the failure and returns null.
napi_value string_value(napi_env env, std::string_view text);

// Returns undefined, or, when the host cannot give it, delivers the failure
// and returns null.
napi_value undefined_value(napi_env env);

}  // namespace tolvane
