/*
 * Adapts the typed wallet operations to one common signature and binds each, in a constant table,
 * to its JavaScript name, argument count, disclosures and memory figure. A call goes through a
 * row's runner, which moves the argument texts by position into the operation, and then through
 * outcome_of, which folds the typed result into the shared variant. The memory functions only view
 * those same texts, so they have to be asked before the runner has moved them out. Callers walk
 * the rows with operations() or find one with operation_named.
 */
#include "boundary/operation_table.h"

#include <optional>
#include <utility>

#include "operations/change_password.h"
#include "operations/harden_process.h"
#include "operations/unlocked_wallet.h"
#include "operations/v3_transfer.h"
#include "operations/wallet.h"
#include "operations/working_memory.h"

namespace tolvane {

namespace {

// Passes a failure on as it is and builds a value directly as the variant's alternative of type
// Value, so the text is moved and a SecretText never becomes a plain std::string. Value must be
// one of OperationValue's alternatives, or this does not compile.
template <class Value>
OperationOutcome outcome_of(Result<Value> result) {
  if (!result.ok()) return std::move(result).take_failure();
  return OperationOutcome(std::in_place, std::in_place_type<Value>, std::move(result).value());
}

OperationOutcome run_create_wallet(ArgumentStrings& a, DerivationMonitor* monitor) {
  return outcome_of(create_wallet(std::move(a[0]), monitor));
}

// Each index is moved from once, so the unspecified order in which the call's arguments are
// evaluated does not matter.
OperationOutcome run_import_wallet(ArgumentStrings& a, DerivationMonitor* monitor) {
  return outcome_of(import_wallet(std::move(a[0]), std::move(a[1]), monitor));
}

OperationOutcome run_decrypt_wallet(ArgumentStrings& a, DerivationMonitor* monitor) {
  return outcome_of(decrypt_wallet(std::move(a[0]), std::move(a[1]), monitor));
}

// The outcome holds std::monostate, which operation_value turns into undefined.
OperationOutcome run_harden_process(ArgumentStrings&, DerivationMonitor* /*monitor*/) {
  harden_process();
  // Made in place: a moved std::monostate alternative is a false alarm of
  // GCC's maybe-uninitialized check under the sanitizers.
  return OperationOutcome(std::in_place, std::in_place_type<std::monostate>);
}

OperationOutcome run_get_wallet_address(ArgumentStrings& a, DerivationMonitor* /*monitor*/) {
  return outcome_of(get_wallet_address(std::move(a[0])));
}

OperationOutcome run_change_password(ArgumentStrings& a, DerivationMonitor* monitor) {
  return outcome_of(change_password(std::move(a[0]), std::move(a[1]), std::move(a[2]), monitor));
}

OperationOutcome run_unlock_wallet(ArgumentStrings& a, DerivationMonitor* monitor) {
  return outcome_of(unlock_wallet(std::move(a[0]), std::move(a[1]), monitor));
}

OperationOutcome run_import_keystore_v3(ArgumentStrings& a, DerivationMonitor* monitor) {
  return outcome_of(import_keystore_v3(std::move(a[0]), std::move(a[1]), std::move(a[2]),
                                       std::move(a[3]), monitor));
}

// The kdf comes as its name, which the package's wrapper has checked.
OperationOutcome run_export_keystore_v3(ArgumentStrings& a, DerivationMonitor* monitor) {
  // Resolved before anything is moved, so an unknown name fails with the other three texts still
  // in `a`. The name itself is only viewed.
  const std::optional<V3Kdf> kdf = v3_kdf_named(a[2].view());
  if (!kdf) return fail("invalid kdf: expected scrypt or pbkdf2");
  return outcome_of(
      export_keystore_v3(std::move(a[0]), std::move(a[1]), *kdf, std::move(a[3]), monitor));
}

uint64_t memory_none(const ArgumentStrings&) { return 0; }

// The same figure for createWallet and importWallet, whatever their texts are.
uint64_t memory_sealing(const ArgumentStrings&) { return sealing_memory(); }

// Reads a[0] as the document, so a row that uses this must keep its document first, as
// decryptWallet and unlockWallet do.
uint64_t memory_document(const ArgumentStrings& a) { return document_opening_memory(a[0].view()); }

uint64_t memory_change_password(const ArgumentStrings& a) {
  return change_password_memory(a[0].view());
}

uint64_t memory_import_keystore_v3(const ArgumentStrings& a) {
  return import_keystore_v3_memory(a[0].view());
}

// An unknown kdf name fails before anything is derived.
uint64_t memory_export_keystore_v3(const ArgumentStrings& a) {
  // The same index and lookup as in run_export_keystore_v3; if the kdf argument moves, both must
  // change together.
  const std::optional<V3Kdf> kdf = v3_kdf_named(a[2].view());
  return kdf ? export_keystore_v3_memory(a[0].view(), *kdf) : 0;
}

// A row lists one of these per argument its runner reads: exportKeystoreV3 has a count of 4, four
// disclosures and a runner that reads a[0] to a[3]. One kSecret in a row is enough for
// takes_secret to have the stack scrubbed.
constexpr Disclosure kSecret = Disclosure::kKindOnly;
// Also used for the kdf name of exportKeystoreV3, which is no secret.
constexpr Disclosure kDocument = Disclosure::kFull;
constexpr Module kWallet = Module::kWallet;
constexpr Module kSession = Module::kSession;

// These are plain bools, so the compiler does not notice values in the wrong column: function
// comes first, then task. The pair kNo, kTask on unlockWallet makes register_operations skip it.
constexpr bool kFunction = true;  // the module exports it as a function
constexpr bool kTask = true;      // runTask runs it
constexpr bool kNo = false;

// One row in two lines, as a table reads best; the formatter would break each row
// into a column of its fields.
// clang-format off
constexpr std::array<Operation, 9> kOperations = {{
    {"createWallet",     "create_wallet",      kWallet,  kFunction, kTask, 1,
     {kSecret},                                run_create_wallet,       memory_sealing},
    {"importWallet",     "import_wallet",      kWallet,  kFunction, kTask, 2,
     {kSecret, kSecret},                       run_import_wallet,       memory_sealing},
    {"decryptWallet",    "decrypt_wallet",     kWallet,  kFunction, kTask, 2,
     {kDocument, kSecret},                     run_decrypt_wallet,      memory_document},
    {"hardenProcess",    "harden_process",     kWallet,  kFunction, kNo,   0,
     {},                                       run_harden_process,      memory_none},
    {"getWalletAddress", "get_wallet_address", kWallet,  kFunction, kTask, 1,
     {kDocument},                              run_get_wallet_address,  memory_none},
    {"changePassword",   "change_password",    kSession, kFunction, kTask, 3,
     {kDocument, kSecret, kSecret},            run_change_password,     memory_change_password},
    {"importKeystoreV3", "import_keystore_v3", kSession, kFunction, kTask, 4,
     {kDocument, kSecret, kSecret, kSecret},   run_import_keystore_v3,  memory_import_keystore_v3},
    {"exportKeystoreV3", "export_keystore_v3", kSession, kFunction, kTask, 4,
     {kDocument, kSecret, kDocument, kSecret}, run_export_keystore_v3,  memory_export_keystore_v3},
    {"unlockWallet",     "unlock_wallet",      kSession, kNo,       kTask, 2,
     {kDocument, kSecret},                     run_unlock_wallet,       memory_document},
}};
// clang-format on

}  // namespace

// The span views static storage, so the row addresses that register_operations hands to the host
// stay valid.
std::span<const Operation> operations() { return kOperations; }

// Compares the exact JavaScript name: "createWallet" finds the first row, "create_wallet" gives
// null. The flags are not consulted, so "hardenProcess" is found although it is no task.
// unlock_signer dereferences the row it gets for "unlockWallet", so that name must stay in the
// table.
const Operation* operation_named(std::string_view name) {
  for (const Operation& operation : kOperations) {
    if (name == operation.js_name) return &operation;
  }
  return nullptr;
}

}  // namespace tolvane
