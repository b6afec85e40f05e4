// Describing a rejected argument for the conversion message.
#pragma once

#include <node_api.h>

#include <optional>
#include <string>

#include "boundary/boundary_error.h"

namespace tolvane {

// How much of a rejected value its description may show.
enum class Disclosure {
  // Kind name only: nothing is read from the value and no JavaScript runs. For
  // arguments that may hold a secret (passwords, key text).
  kKindOnly,
  // Kind and content: the value's text, its JSON text or a function's name.
  kFull,
};

// Builds the description of `value` into *description. With kFull:
//   boolean, number, bigint: kind name, " ", the string coercion, " " ("Number 42 ");
//   object: "Object " and the text of JSON.stringify(value) ("Object [1,2]");
//   function: "function ", its `name` ("anonymous" when empty), "(..) ";
//   anything else: the kind name alone ("Undefined", "Null", "Symbol").
// With kKindOnly: the kind name alone for every kind ("Number", "Object").
// Returns no error, or the failure of a step, which the caller delivers in place
// of the conversion error: a value thrown by JavaScript (toJSON, a cycle, a `name`
// getter) as captured by capture_thrown_value; a failed look-up of the global
// object, "JSON" or "stringify" with its own message; any other failed call with
// its status and an empty message. *description is unspecified after a failure.
std::optional<BoundaryError> describe_value(napi_env env, napi_value value, Disclosure disclosure,
                                            std::string* description);

}  // namespace tolvane
