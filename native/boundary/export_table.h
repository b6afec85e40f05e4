// The export table: one entry per JavaScript function of the module, in the
// order the properties are created on `exports` (and so enumerate).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "boundary/description.h"
#include "base/result.h"
#include "operations/secret_text.h"

namespace tolvane {

// The argument texts of one call, in the table's order; slots past the
// entry's count stay empty. Each is wiped when it is released.
using ArgumentStrings = std::array<SecretText, 2>;

// A result text: a private key, in a SecretText that is wiped when it is
// released, or a document or an address, which are public and stay in the
// std::string they were made in (no copy, on the path of a microsecond call).
using ResultText = std::variant<std::string, SecretText>;

// What an entry's operation gives back: its result text, std::nullopt when
// the call returns undefined, or the operation's failure.
using OperationOutcome = Result<std::optional<ResultText>>;

// Runs the operation, moving the argument strings into it (it owns them from then on).
using OperationRunner = OperationOutcome (*)(ArgumentStrings& arguments);

struct ExportEntry {
  // JavaScript name: the property on `exports` and the function's `name`.
  // A string literal, so it is NUL-terminated as napi_set_named_property needs.
  const char* js_name;
  // The operation's own name, used in the registration failure message.
  std::string_view native_name;
  // How many arguments are fetched (0, 1 or 2); each must be a string.
  std::size_t argument_count;
  // Per fetched argument: how much a rejection message may show of it. Arguments
  // that may hold a secret are named by their kind alone.
  std::array<Disclosure, 2> disclosure;
  OperationRunner run;
};

inline constexpr std::size_t kExportCount = 5;

// Constant-initialised: complete before the host first calls the module entry.
extern const std::array<ExportEntry, kExportCount> kExportTable;

}  // namespace tolvane
