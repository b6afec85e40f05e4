/*
 * Runs three session operations on texts moved out of the call's arguments and lists them in a
 * constant export table. Each runner unpacks its typed result itself: a failure is returned at
 * once, and a document is moved into the optional text of a successful outcome. A row's count and
 * disclosures must match the indices its runner reads.
 */
#include "boundary/session_exports.h"

#include <optional>
#include <utility>

#include "operations/change_password.h"
#include "operations/unlocked_wallet.h"
#include "operations/v3_transfer.h"

namespace tolvane {

namespace {

OperationOutcome run_change_password(ArgumentStrings& arguments) {
  Result<std::string> document =
      change_password(std::move(arguments[0]), std::move(arguments[1]), std::move(arguments[2]));
  if (!document.ok()) return std::move(document).take_failure();
  return std::optional<ResultText>(std::move(document).value());
}

OperationOutcome run_import_keystore_v3(ArgumentStrings& arguments) {
  Result<std::string> document =
      import_keystore_v3(std::move(arguments[0]), std::move(arguments[1]), std::move(arguments[2]));
  if (!document.ok()) return std::move(document).take_failure();
  return std::optional<ResultText>(std::move(document).value());
}

// The kdf comes as its name, which the package's wrapper has checked.
OperationOutcome run_export_keystore_v3(ArgumentStrings& arguments) {
  // Looked up before the moves below, so an unknown name fails with the other arguments intact.
  const std::optional<V3Kdf> kdf = v3_kdf_named(arguments[2].view());
  if (!kdf) return fail("invalid kdf: expected scrypt or pbkdf2");
  Result<std::string> file = export_keystore_v3(std::move(arguments[0]), std::move(arguments[1]),
                                                *kdf, std::move(arguments[3]));
  if (!file.ok()) return std::move(file).take_failure();
  return std::optional<ResultText>(std::move(file).value());
}

constexpr Disclosure kSecret = Disclosure::kKindOnly;
constexpr Disclosure kDocument = Disclosure::kFull;

}  // namespace

// A constexpr array would have internal linkage by default; the extern declaration in the header,
// seen first, is what lets other sources link to it.
constexpr std::array<ExportEntry, 3> kSessionExports = {{
    {"changePassword", "change_password", 3, {kDocument, kSecret, kSecret}, run_change_password},
    {"importKeystoreV3",
     "import_keystore_v3",
     3,
     {kDocument, kSecret, kSecret},
     run_import_keystore_v3},
    {"exportKeystoreV3",
     "export_keystore_v3",
     4,
     {kDocument, kSecret, kDocument, kSecret},
     run_export_keystore_v3},
}};

}  // namespace tolvane
