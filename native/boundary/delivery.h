// Error delivery: the one way a failure leaves the addon, as a thrown JavaScript value.
#pragma once

#include <node_api.h>

#include "boundary/boundary_error.h"

namespace tolvane {

// Consumes `error` and leaves an exception pending in `env`, decided in this order:
//   1. status PendingException: the exception already pending is the answer;
//      nothing new is made.
//   2. an exception is pending anyway: that same value is taken and thrown again,
//      so an earlier exception always wins over `error`.
//   3. a held exception that is an Error object: that very object is thrown.
//   4. otherwise a new plain Error with `code` = status_name(error.status) and
//      `message` = error.message (exact bytes) is thrown.
// A held reference is deleted on every path. The results of the host calls in
// steps 3 and 4 are not examined: there is nowhere left to report them.
// Stops the process if the host cannot say whether an exception is pending or
// cannot hand it over.
// The caller then returns from its callback without a value (a null handle).
void deliver(napi_env env, BoundaryError error);

}  // namespace tolvane
