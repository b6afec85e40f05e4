// BoundaryError: a failure on its way out to JavaScript.
#pragma once

#include <node_api.h>

#include <string>
#include <utility>

#include "base/result.h"

namespace tolvane {

// A failure that error delivery (boundary/delivery.h) turns into a thrown value.
// It holds:
//   status: becomes the thrown Error's `code` (by name, boundary/status.h);
//   message: becomes its `message`, UTF-8, possibly empty;
//   held_exception: a reference (count 1) to a value that JavaScript code threw
//     while the boundary worked, or null. Only delivery releases it, so a
//     BoundaryError moves but never copies: two owners would delete it twice.
struct BoundaryError {
  BoundaryError(napi_status status, std::string message, napi_ref held_exception = nullptr)
      : status(status), message(std::move(message)), held_exception(held_exception) {}

  BoundaryError(BoundaryError&& other) noexcept
      : status(other.status),
        message(std::move(other.message)),
        held_exception(std::exchange(other.held_exception, nullptr)) {}
  BoundaryError& operator=(BoundaryError&& other) noexcept {
    status = other.status;
    message = std::move(other.message);
    held_exception = std::exchange(other.held_exception, nullptr);
    return *this;
  }
  BoundaryError(const BoundaryError&) = delete;
  BoundaryError& operator=(const BoundaryError&) = delete;

  napi_status status;
  std::string message;
  napi_ref held_exception;
};

// Returns the boundary error for an operation's failure: status GenericFailure,
// the operation's message unchanged, nothing held.
inline BoundaryError operation_failure(Failure failure) {
  return BoundaryError(napi_generic_failure, std::move(failure.message));
}

}  // namespace tolvane
