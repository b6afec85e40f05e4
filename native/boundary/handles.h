// Handles: JavaScript objects that own a native object (a signer's key, a
// task pool, a task) for as long as JavaScript keeps them, type-tagged so
// that a handle of one kind, of another module or of another environment is
// told apart before anything is unwrapped from it.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>

#include "boundary/errors.h"

namespace tolvane {

// Makes `object` own `data`: wraps it (`finalize` releases it when the
// object is collected or the environment ends) and then tags the object with
// `kind` (a constant of the handle's kind) and `env`, so every tagged object
// is a wrapped one. Returns no error, or the failed call's status with a
// message naming `what` ("the signer"). `data` is owned either way: when the
// wrap fails, `finalize` releases it at once.
std::optional<BoundaryError> adopt_handle(napi_env env, napi_value object, void* data,
                                          napi_finalize finalize, uint64_t kind, const char* what);

// Sets *data to what `value` owns if it is a handle of `kind` that this
// registration made, else to null (which is not an error). Returns no
// error, or a failed call's status.
std::optional<BoundaryError> handle_data(napi_env env, napi_value value, uint64_t kind,
                                         void** data);

}  // namespace tolvane
