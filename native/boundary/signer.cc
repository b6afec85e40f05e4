#include "boundary/signer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "boundary/arguments.h"
#include "boundary/errors.h"
#include "boundary/operation_table.h"
#include "boundary/results.h"
#include "boundary/signer_handle.h"
#include "operations/unlocked_wallet.h"
#include "platform/stack_wipe.h"

namespace tolvane {

namespace {

// The bytes of `value` if it is a Uint8Array (a Buffer is one): a view of
// its memory, nothing copied. `name` is the argument's name for the refusal.
std::optional<BoundaryError> read_bytes(napi_env env, napi_value value, const char* name,
                                        std::span<const uint8_t>* bytes) {
  bool typed = false;
  napi_status status = napi_is_typedarray(env, value, &typed);
  if (status != napi_ok) return BoundaryError(status, std::string());
  napi_typedarray_type type = napi_int8_array;
  size_t length = 0;
  void* data = nullptr;
  if (typed) {
    status = napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr);
    if (status != napi_ok) return BoundaryError(status, std::string());
  }
  if (!typed || type != napi_uint8_array) {
    return refusal("ERR_INVALID_ARG_TYPE",
                   std::string("The \"") + name + "\" argument must be a Uint8Array");
  }
  *bytes = std::span<const uint8_t>(static_cast<const uint8_t*>(data), length);
  return std::nullopt;
}

// Fetches the call's argument handles into *values; on failure delivers it
// and returns false. The functions' data (their entry) is not needed.
bool fetched(napi_env env, napi_callback_info info, ArgumentValues* values) {
  void* data = nullptr;
  if (std::optional<BoundaryError> failure = fetch_arguments(env, info, values, &data)) {
    deliver(env, std::move(*failure));
    return false;
  }
  return true;
}

// noexcept on every callback: nothing thrown in native code may cross into
// the host; should anything escape, the process ends.
napi_value unlock_signer(napi_env env, napi_callback_info info) noexcept {
  ArgumentValues values{};
  if (!fetched(env, info, &values)) return nullptr;
  // The arguments and the operation of the unlockWallet task, so that the
  // function and the promise refuse and fail alike.
  static const Operation& unlock = *operation_named("unlockWallet");
  ArgumentStrings arguments;
  if (std::optional<BoundaryError> failure =
          read_arguments(env, values, read_disclosure(unlock), &arguments)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  OperationOutcome unlocked = unlock.run(arguments, nullptr);
  // What scrypt, the cipher and the key check left of the password, the
  // derived key and the key below this frame is cleared before JavaScript runs.
  scrub_stack();
  return outcome_value(env, std::move(unlocked));
}

enum class Signed { kDigest, kMessage };

napi_value sign_with(napi_env env, napi_callback_info info, Signed what) {
  ArgumentValues values{};
  if (!fetched(env, info, &values)) return nullptr;
  SignerState* state = nullptr;
  std::span<const uint8_t> bytes;
  std::optional<BoundaryError> failure = signer_state(env, values[0], &state);
  if (!failure && !state->wallet) {
    failure = refusal("ERR_TOLVANE_SIGNER_LOCKED",
                      "signer is locked: unlock the document again to sign", RefusalKind::kError);
  }
  if (!failure) {
    failure = read_bytes(env, values[1], what == Signed::kDigest ? "digest" : "message", &bytes);
  }
  if (!failure && what == Signed::kDigest && bytes.size() != 32) {
    failure = refusal("ERR_INVALID_ARG_VALUE", "The \"digest\" argument must be 32 bytes, got " +
                                                   std::to_string(bytes.size()));
  }
  if (failure) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  Result<std::string> signature = what == Signed::kDigest
                                      ? sign_digest(*state->wallet, bytes.first<32>())
                                      : sign_message(*state->wallet, bytes);
  // The scalar's and the nonce's limbs below this frame.
  scrub_stack();
  if (!signature) {
    deliver(env, operation_failure(std::move(signature).take_failure()));
    return nullptr;
  }
  return string_value(env, signature.value());
}

napi_value sign_digest_callback(napi_env env, napi_callback_info info) noexcept {
  return sign_with(env, info, Signed::kDigest);
}

napi_value sign_message_callback(napi_env env, napi_callback_info info) noexcept {
  return sign_with(env, info, Signed::kMessage);
}

napi_value lock_signer(napi_env env, napi_callback_info info) noexcept {
  ArgumentValues values{};
  if (!fetched(env, info, &values)) return nullptr;
  SignerState* state = nullptr;
  if (std::optional<BoundaryError> failure = signer_state(env, values[0], &state)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  state->wallet.reset();  // SecretBytes wipes, unlocks and frees the key
  return undefined_value(env);
}

}  // namespace

constexpr std::array<CallbackEntry, 4> kSignerExports = {{
    {"unlockSigner", "unlock_signer", unlock_signer},
    {"signDigest", "sign_digest", sign_digest_callback},
    {"signMessage", "sign_message", sign_message_callback},
    {"lockSigner", "lock_signer", lock_signer},
}};

}  // namespace tolvane
