// Argument intake: a call's JavaScript arguments as owned UTF-8 texts, and how
// much of a rejected argument its rejection message shows.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "boundary/errors.h"
#include "secrets/secret_text.h"

namespace tolvane {

// The most arguments an exported function takes.
inline constexpr std::size_t kMaxArguments = 4;

// The argument handles of one call, in order.
using ArgumentValues = std::array<napi_value, kMaxArguments>;

// The argument texts of one call, in order; slots past the function's count
// stay empty. Each is wiped when it is released.
using ArgumentStrings = std::array<SecretText, kMaxArguments>;

// How much of a rejected value its rejection message shows.
enum class Disclosure {
  // Kind name only: nothing is read from the value and no JavaScript runs. For
  // arguments that may hold a secret (passwords, key text).
  kKindOnly,
  // Kind and content: the value's text, its JSON text or a function's name.
  kFull,
};

// Fetches the call's first kMaxArguments argument handles into *values (the
// host fills missing ones with undefined; further ones are never looked at)
// and the data pointer its function was made with into *data.
// Returns no error, or the call's status with a message that says the call
// could not be read.
std::optional<BoundaryError> fetch_arguments(napi_env env, napi_callback_info info,
                                             ArgumentValues* values, void** data);

// Reads the JavaScript string `value` into *text: its exact UTF-8 bytes, untrimmed,
// possibly empty, U+0000 kept. Nothing is coerced: any other value is rejected.
// Returns no error, or, for a rejected value, the host's status (StringExpected)
// with a message that names the value by its description and the native type
// it was to become. The description is, under kKindOnly, the kind name alone
// for every kind; under kFull:
//   boolean, number, bigint: kind name, " ", the string coercion, " " ("Number 42 ");
//   object: "Object " and the text of JSON.stringify(value) ("Object [1,2]");
//   function: "function ", its `name` ("anonymous" when empty), "(..) ";
//   anything else: the kind name alone ("Undefined", "Null", "Symbol").
// A failed step of describing is returned in place of the rejection: a value
// thrown by JavaScript (toJSON, a cycle, a `name` getter) as
// capture_thrown_value() takes it; a failed look-up of the global object, of
// "JSON" or of "stringify" with a message naming it; any other failed call with
// its status and an empty message. If the host gives the length but then fails
// to copy the bytes, the rejection has the same form with another opening.
// *text is unchanged after a failure.
std::optional<BoundaryError> read_argument(napi_env env, napi_value value, Disclosure disclosure,
                                           SecretText* text);

// Reads the first disclosure.size() of `values` into the same slots of *texts,
// each as read_argument reads it under its disclosure, in order. Returns no
// error, or the first rejected argument's; the arguments after it are not
// looked at. disclosure.size() is at most kMaxArguments.
std::optional<BoundaryError> read_arguments(napi_env env, const ArgumentValues& values,
                                            std::span<const Disclosure> disclosure,
                                            ArgumentStrings* texts);

}  // namespace tolvane
