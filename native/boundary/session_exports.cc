#include "boundary/session_exports.h"

#include <optional>
#include <utility>

#include "operations/session.h"

namespace tolvane {

namespace {

OperationOutcome run_change_password(ArgumentStrings& arguments) {
  Result<std::string> document =
      change_password(std::move(arguments[0]), std::move(arguments[1]), std::move(arguments[2]));
  if (!document.ok()) return std::move(document).take_failure();
  return std::optional<ResultText>(std::move(document).value());
}

constexpr Disclosure kSecret = Disclosure::kKindOnly;
constexpr Disclosure kDocument = Disclosure::kFull;

}  // namespace

constexpr std::array<ExportEntry, 1> kSessionExports = {{
    {"changePassword", "change_password", 3, {kDocument, kSecret, kSecret}, run_change_password},
}};

}  // namespace tolvane
