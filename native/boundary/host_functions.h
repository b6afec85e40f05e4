// Whether the process hosting the module provides the Node-API functions
// that the boundary calls. Each module entry asks first, before any other
// Node-API call.
#pragma once

#include <node_api.h>

namespace tolvane {

#if defined(_WIN32) && !defined(TOLVANE_TEST_HOOKS)
// Windows (host_functions_windows.cc): looks the functions up in the
// process's modules, once, on the first call. Returns true if every function
// the boundary calls was found. Otherwise throws an Error with the code
// "ERR_TOLVANE_NODE_API_MISSING" and a message that names the first missing
// one (when the host has napi_throw_error to throw it with; without it
// nothing can be said) and returns false, on this and every later call: the
// caller then registers nothing and returns null.
bool host_functions_ready(napi_env env) noexcept;
#else
// Elsewhere the dynamic loader has bound every function, or refused to load
// the module: true.
inline bool host_functions_ready(napi_env /*env*/) noexcept { return true; }
#endif

}  // namespace tolvane
