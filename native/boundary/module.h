// Registration of a Node-API module's functions: those made from rows of the
// operation table, with the one callback that runs each of them, and those
// that make their calls themselves.
#pragma once

#include <node_api.h>

#include <span>
#include <string_view>

#include "boundary/operation_table.h"

namespace tolvane {

// One JavaScript function whose arguments or result are not all strings (the
// signer's handles and bytes, the task pool's): its callback makes the whole
// call.
struct CallbackEntry {
  // As Operation's js_name and native_name.
  const char* js_name;
  std::string_view native_name;
  napi_callback callback;
};

// Creates one function per row of `table` that `module` exports as a
// function, in the table's order, and sets it on `exports` under the row's
// JavaScript name. Returns `exports` itself.
// A failed step is delivered (errors.h) with the call's status and a message
// that names the row (by native name for the function, by JavaScript name
// for the property), and registration goes on with the next row.
// Each function keeps the address of its row, so `table` must outlive them
// all: a constant table of static storage, which registrations in several
// environments share without meeting.
//
// A call of one of the functions fetches the call's arguments, reads the
// row's argument_count of them (arguments.h), runs the row's operation with no
// monitor and returns its outcome's value (results.h). Any failure is
// delivered and the call returns null; arguments after the first rejected one
// are not looked at and the operation does not run then. Nothing of the call
// survives it.
napi_value register_operations(napi_env env, napi_value exports, std::span<const Operation> table,
                               Module module) noexcept;

// Creates one function per entry of `table` as register_operations does,
// with the entry's own callback and the entry's address as its data.
napi_value register_callbacks(napi_env env, napi_value exports,
                              std::span<const CallbackEntry> table) noexcept;

}  // namespace tolvane
