// The Node-API callbacks behind the exported functions.
#pragma once

#include <node_api.h>

#include <cstddef>

#include "boundary/export_table.h"

namespace tolvane {

// One call of `entry`'s function: fetches and converts its arguments, runs the
// operation, and returns the result as a JavaScript value (a string, or undefined
// for an entry whose operation gives no text). Any failure (fetching, a rejected
// argument, the operation's own, making the result) is delivered and null is
// returned. Arguments after the first rejected one are not looked at and the
// operation does not run. Nothing of the call survives it.
napi_value call_export(napi_env env, napi_callback_info info, const ExportEntry& entry) noexcept;

// Returns the callback that runs call_export for kExportTable[index].
// Precondition: index < kExportCount.
napi_callback export_callback(std::size_t index);

}  // namespace tolvane
