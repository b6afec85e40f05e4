// The operations that JavaScript calls with string arguments, one row each.
// Both modules' functions and the session module's tasks are made from these
// rows, so a function and the promise of the same name read the same
// arguments and run the same code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "boundary/arguments.h"
#include "boundary/results.h"
#include "crypto/derivation_monitor.h"

namespace tolvane {

// The .node file whose exports hold an operation's function.
enum class Module { kWallet, kSession };

// Runs an operation, moving the argument texts into it (it owns them from
// then on). `monitor` (may be null) watches a derivation and may stop it.
using OperationRunner = OperationOutcome (*)(ArgumentStrings& arguments,
                                             DerivationMonitor* monitor);

// The bytes of working memory that an operation's run maps at the most with
// `arguments` (operations/working_memory.h), read before it runs: a task
// pool starts it when that fits its budget (boundary/task_pool.h).
using OperationMemory = uint64_t (*)(const ArgumentStrings& arguments);

// One operation.
struct Operation {
  // JavaScript name: the function's property on `exports` and its `name`,
  // and the task's name for runTask. A string literal, so it is
  // NUL-terminated as napi_set_named_property needs.
  const char* js_name;
  // The operation's own name, used in the registration failure message.
  std::string_view native_name;
  Module module;
  // Whether the module exports it as a synchronous function (unlockWallet is
  // a task only: the signer's unlockSigner is its synchronous form), and
  // whether runTask runs it (hardenProcess derives nothing, so is no task).
  bool function;
  bool task;
  // How many arguments are read (0 to kMaxArguments); each must be a string.
  std::size_t argument_count;
  // Per read argument: how much a rejection message shows of it. Arguments
  // that may hold a secret are named by their kind alone; a function with
  // such an argument has the stack below its callback cleared after it runs.
  std::array<Disclosure, kMaxArguments> disclosure;
  OperationRunner run;
  OperationMemory memory;
};

// Every operation: the wallet module's five in the order their properties are
// created on `exports` (createWallet, importWallet, decryptWallet,
// hardenProcess, getWalletAddress), then the session module's. Constant:
// complete before the host first calls a module entry.
std::span<const Operation> operations();

// The operation of JavaScript name `name`, or null.
const Operation* operation_named(std::string_view name);

// The disclosures of the arguments `operation` reads.
inline std::span<const Disclosure> read_disclosure(const Operation& operation) {
  return {operation.disclosure.data(), operation.argument_count};
}

}  // namespace tolvane
