// Failures on their way out to JavaScript: the error value, the names of
// Node-API status codes, delivery as a thrown value, and the capture of a
// value that JavaScript code threw while the boundary worked.
#pragma once

#include <node_api.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace tolvane {

// A failure that deliver() turns into a thrown value. It holds:
//   status: becomes the thrown Error's `code`, by status_name();
//   message: becomes its `message`, UTF-8, possibly empty;
//   held_exception: a reference (count 1) to a value that JavaScript code threw
//     while the boundary worked, or null. Only delivery releases it, so a
//     BoundaryError moves but never copies: two owners would delete it twice.
//   refusal_code: for a refusal (refusal() below), the Node-style `code` of
//     the TypeError or Error it throws in place of the status-named Error;
//     else null.
struct BoundaryError {
  BoundaryError(napi_status status, std::string message, napi_ref held_exception = nullptr)
      : status(status), message(std::move(message)), held_exception(held_exception) {}

  BoundaryError(BoundaryError&& other) noexcept
      : status(other.status),
        message(std::move(other.message)),
        held_exception(std::exchange(other.held_exception, nullptr)),
        refusal_code(other.refusal_code),
        refusal_is_type_error(other.refusal_is_type_error) {}
  BoundaryError& operator=(BoundaryError&& other) noexcept {
    status = other.status;
    message = std::move(other.message);
    held_exception = std::exchange(other.held_exception, nullptr);
    refusal_code = other.refusal_code;
    refusal_is_type_error = other.refusal_is_type_error;
    return *this;
  }
  BoundaryError(const BoundaryError&) = delete;
  BoundaryError& operator=(const BoundaryError&) = delete;

  napi_status status;
  std::string message;
  napi_ref held_exception;
  const char* refusal_code = nullptr;
  bool refusal_is_type_error = false;
};

// What a refusal throws: a TypeError for an argument of the wrong type or
// value, an Error for a state that forbids the call (a locked signer).
enum class RefusalKind { kTypeError, kError };

// Returns the refusal of a call's argument or of its handle's state, as
// Node's own functions refuse theirs: deliver() throws a new `kind` with
// `code` (ERR_INVALID_ARG_TYPE, ERR_INVALID_ARG_VALUE, ...; a string literal)
// and `message`, unless an exception is pending already, which stays the
// answer. The only refusal of the session module's handle functions; the
// string intake's refusals (arguments.h) keep the host's status as code.
BoundaryError refusal(const char* code, std::string message,
                      RefusalKind kind = RefusalKind::kTypeError);

// Returns the boundary error for an operation's failure: status GenericFailure,
// the operation's message unchanged, nothing held.
inline BoundaryError operation_failure(Failure failure) {
  return BoundaryError(napi_generic_failure, std::move(failure.message));
}

// Returns the name of `status` as a thrown Error's `code` carries it ("Ok",
// "InvalidArg", ... "NoExternalBuffersAllowed") for the codes 0 to 22, and
// "Unknown" for any other number, negative ones and codes of newer hosts
// included. The text is static.
std::string_view status_name(napi_status status);

// Consumes `error` and leaves an exception pending in `env`, decided in this order:
//   1. status PendingException: the exception already pending is the answer;
//      nothing new is made.
//   2. an exception is pending anyway: that same value is taken and thrown again,
//      so an earlier exception always wins over `error`.
//   3. a held exception that is an Error object: that very object is thrown.
//   4. a refusal: a new TypeError or Error with its code and message
//      (napi_throw_type_error, napi_throw_error).
//   5. otherwise a new plain Error with `code` = status_name(error.status) and
//      `message` = error.message (exact bytes) is thrown.
// A held reference is deleted on every path. The results of the host calls in
// steps 3 to 5 are not examined: there is nowhere left to report them.
// Stops the process if the host cannot say whether an exception is pending or
// cannot hand it over. The caller then returns from its callback without a
// value (a null handle).
void deliver(napi_env env, BoundaryError error);

// Precondition: an exception is pending in `env`.
// Takes the pending exception and clears it. Returns a boundary error with:
//   status GenericFailure; as message, the thrown value's string coercion (empty
//   if the coercion fails, and nothing of that failure is left pending); as held
//   exception, a reference of count 1 to the value if it is an object, function
//   or symbol (the kinds a reference may hold under module API version 8), else
//   none.
// If the reference cannot be made, returns instead that call's status, a
// message that says so, and nothing held.
// Stops the process if the host cannot hand over the pending exception.
BoundaryError capture_thrown_value(napi_env env);

// Returns the failure of a host call that may run JavaScript and gave `status`
// (not napi_ok): the thrown value, as capture_thrown_value() takes it, when the
// status is PendingException or an exception is pending all the same; else
// `status` with an empty message.
BoundaryError script_call_failure(napi_env env, napi_status status);

}  // namespace tolvane
