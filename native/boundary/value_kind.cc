/*
 * Maps a Node-API value type to fixed text through a switch without a default, so compilers can
 * warn about an unhandled enumerator.
 */
#include "boundary/value_kind.h"

namespace tolvane {

std::string_view kind_name(napi_valuetype kind) {
  switch (kind) {
    case napi_undefined:
      return "Undefined";
    case napi_null:
      return "Null";
    case napi_boolean:
      return "Boolean";
    case napi_number:
      return "Number";
    case napi_string:
      return "String";
    case napi_symbol:
      return "Symbol";
    case napi_object:
      return "Object";
    case napi_function:
      return "Function";
    case napi_external:
      return "External";
    case napi_bigint:
      return "BigInt";
  }
  // An enum value outside the listed cases falls through to here.
  return "Unknown";
}

}  // namespace tolvane
