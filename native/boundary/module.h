// Registration of a Node-API module's functions from an export table, and the
// one callback that runs each of them.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "boundary/arguments.h"
#include "boundary/results.h"

namespace tolvane {

// Runs an entry's operation, moving the argument texts into it (it owns them
// from then on).
using OperationRunner = OperationOutcome (*)(ArgumentStrings& arguments);

// One JavaScript function of a module.
struct ExportEntry {
  // JavaScript name: the property on `exports` and the function's `name`.
  // A string literal, so it is NUL-terminated as napi_set_named_property needs.
  const char* js_name;
  // The operation's own name, used in the registration failure message.
  std::string_view native_name;
  // How many arguments are read (0 to kMaxArguments); each must be a string.
  std::size_t argument_count;
  // Per read argument: how much a rejection message shows of it. Arguments
  // that may hold a secret are named by their kind alone; an entry with such an
  // argument has the stack below its callback cleared after its operation runs.
  std::array<Disclosure, kMaxArguments> disclosure;
  OperationRunner run;
  // For a function whose arguments or result are not all strings (the
  // signer's handles and bytes): the callback that makes the whole call
  // instead of the one below; argument_count, disclosure and run are unused.
  napi_callback callback = nullptr;
};

// Creates one function per entry of `table`, in the table's order, and sets it
// on `exports` under the entry's JavaScript name. Returns `exports` itself.
// A failed step is delivered (errors.h) with the call's status and a message
// that names the entry (by native name for the function, by JavaScript name
// for the property), and registration goes on with the next entry.
// Each function keeps the address of its entry, so `table` must outlive them
// all: a constant table of static storage, which registrations in several
// environments share without meeting.
//
// A call of one of the functions fetches the call's arguments, reads the
// entry's argument_count of them (arguments.h), runs the entry's operation and
// returns its outcome's value (results.h). Any failure is delivered and the
// call returns null; arguments after the first rejected one are not looked at
// and the operation does not run then. Nothing of the call survives it.
napi_value register_exports(napi_env env, napi_value exports,
                            std::span<const ExportEntry> table) noexcept;

}  // namespace tolvane
