/*
 * Adapts the wallet operations to one function signature, so that a table row can pair an exported
 * name with its runner. Runners that take arguments move them out of the caller's array, leaving
 * those entries spent. Their results pass through text_outcome, which keeps a failure or wraps the
 * text.
 */
#include "boundary/wallet_exports.h"

#include <optional>
#include <utility>

#include "operations/harden_process.h"
#include "operations/wallet.h"

namespace tolvane {

namespace {

template <class Text>
OperationOutcome text_outcome(Result<Text> result) {
  if (!result.ok()) return std::move(result).take_failure();
  // An engaged optional marks success with text, unlike the empty one from run_harden_process.
  return std::optional<ResultText>(std::move(result).value());
}

OperationOutcome run_create_wallet(ArgumentStrings& arguments) {
  return text_outcome(create_wallet(std::move(arguments[0])));
}

OperationOutcome run_import_wallet(ArgumentStrings& arguments) {
  return text_outcome(import_wallet(std::move(arguments[0]), std::move(arguments[1])));
}

OperationOutcome run_decrypt_wallet(ArgumentStrings& arguments) {
  return text_outcome(decrypt_wallet(std::move(arguments[0]), std::move(arguments[1])));
}

OperationOutcome run_harden_process(ArgumentStrings&) {
  harden_process();
  return std::optional<ResultText>();
}

OperationOutcome run_get_wallet_address(ArgumentStrings& arguments) {
  return text_outcome(get_wallet_address(std::move(arguments[0])));
}

constexpr Disclosure kSecret = Disclosure::kKindOnly;
constexpr Disclosure kDocument = Disclosure::kFull;

}  // namespace

// The count must cover the indexes a runner reads: run_import_wallet uses 0 and 1, hence 2. The
// header's extern declaration gives this constexpr array external linkage.
constexpr std::array<ExportEntry, 5> kWalletExports = {{
    {"createWallet", "create_wallet", 1, {kSecret, kSecret}, run_create_wallet},
    {"importWallet", "import_wallet", 2, {kSecret, kSecret}, run_import_wallet},
    {"decryptWallet", "decrypt_wallet", 2, {kDocument, kSecret}, run_decrypt_wallet},
    {"hardenProcess", "harden_process", 0, {kSecret, kSecret}, run_harden_process},
    {"getWalletAddress", "get_wallet_address", 1, {kDocument, kSecret}, run_get_wallet_address},
}};

}  // namespace tolvane
