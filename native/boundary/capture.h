// Taking hold of a value that JavaScript code threw while the boundary worked.
#pragma once

#include <node_api.h>

#include "boundary/boundary_error.h"

namespace tolvane {

// Precondition: an exception is pending in `env` (a call that runs JavaScript
// returned napi_pending_exception).
// Takes the pending exception and clears it. Returns a boundary error with:
//   status GenericFailure; as message, the thrown value's string coercion (empty
//   if the coercion fails, and nothing of that failure is left pending); as held
//   exception, a reference of count 1 to the value if it is an object, function
//   or symbol (the kinds a host reference may hold), else none.
// If the reference cannot be made, returns instead that call's status with the
// message "Create Error reference failed" and nothing held.
// Stops the process if the host cannot hand over the pending exception.
BoundaryError capture_thrown_value(napi_env env);

// Clears any exception pending in `env`, dropping the value.
// Stops the process if the host cannot say whether one is pending or cannot hand it over.
void discard_pending_exception(napi_env env);

}  // namespace tolvane
