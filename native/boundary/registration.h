// Registration of the exported functions on a module's `exports`.
#pragma once

#include <node_api.h>

namespace tolvane {

// Creates one function per export table entry, in the table's order, and sets it
// on `exports` under its JavaScript name. A failed step is delivered (message
// "Failed to register function `{native name}`" or "Failed to register export
// `{JavaScript name}`", with the call's status) and registration goes on with the
// next entry. Returns `exports` itself. Reads only the constant table, so
// registrations in several environments do not meet.
napi_value register_exports(napi_env env, napi_value exports) noexcept;

}  // namespace tolvane
