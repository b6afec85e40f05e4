// Names of JavaScript value kinds, as messages about a rejected argument write them.
#pragma once

#include <node_api.h>

#include <string_view>

namespace tolvane {

// Returns the name of `kind` as napi_typeof reports it ("Undefined", "Null",
// "Boolean", "Number", "String", "Symbol", "Object", "Function", "External",
// "BigInt"), and "Unknown" for a kind this table does not know. The text is static.
std::string_view kind_name(napi_valuetype kind);

}  // namespace tolvane
