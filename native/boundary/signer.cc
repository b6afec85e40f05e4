#include "boundary/signer.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "boundary/arguments.h"
#include "boundary/errors.h"
#include "boundary/handles.h"
#include "boundary/results.h"
#include "operations/unlocked_wallet.h"
#include "platform/stack_wipe.h"

namespace tolvane {

namespace {

// What a handle owns: the unlocked key and address until it is locked or
// collected. Released (the key wiped) by lockSigner or by the finalizer.
struct SignerState {
  std::optional<UnlockedWallet> wallet;
};

// The kind of a signer handle (boundary/handles.h).
constexpr uint64_t kSignerHandle = 0x96a79fc124e2b4e4;

// A refusal of a call's arguments or of its handle's state, thrown with a
// Node-style code.
struct Refusal {
  bool type_error;
  const char* code;
  std::string message;
};

// How a signer call fails: a host call that failed, or a refusal.
using CallFailure = std::variant<BoundaryError, Refusal>;

void throw_failure(napi_env env, CallFailure failure) {
  if (BoundaryError* error = std::get_if<BoundaryError>(&failure)) {
    deliver(env, std::move(*error));
    return;
  }
  // As in deliver(): an exception already pending is the answer, and a host
  // that cannot say whether one is ends the process.
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok) std::abort();
  if (pending) return;
  const Refusal& refusal = std::get<Refusal>(failure);
  if (refusal.type_error) {
    napi_throw_type_error(env, refusal.code, refusal.message.c_str());
  } else {
    napi_throw_error(env, refusal.code, refusal.message.c_str());
  }
}

Refusal type_refusal(std::string message) {
  return Refusal{true, "ERR_INVALID_ARG_TYPE", std::move(message)};
}

void finalize_signer(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<SignerState*>(data);  // an unlocked key is wiped here
}

// The state of `value` if it is a handle that this registration made.
std::optional<CallFailure> own_signer(napi_env env, napi_value value, SignerState** state) {
  void* data = nullptr;
  if (std::optional<BoundaryError> failure = handle_data(env, value, kSignerHandle, &data)) {
    return std::move(*failure);
  }
  if (data == nullptr) {
    return type_refusal(
        "The \"signer\" argument must be a signer that this module made in this environment");
  }
  *state = static_cast<SignerState*>(data);
  return std::nullopt;
}

// The bytes of `value` if it is a Uint8Array (a Buffer is one): a view of
// its memory, nothing copied. `name` is the argument's name for the refusal.
std::optional<CallFailure> read_bytes(napi_env env, napi_value value, const char* name,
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
    return type_refusal(std::string("The \"") + name + "\" argument must be a Uint8Array");
  }
  *bytes = std::span<const uint8_t>(static_cast<const uint8_t*>(data), length);
  return std::nullopt;
}

// Fetches the call's argument handles into *values; on failure delivers it
// and returns false. The functions' data (their export entry) is not needed.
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
  constexpr std::array<Disclosure, 2> kDisclosure = {Disclosure::kFull, Disclosure::kKindOnly};
  ArgumentStrings arguments;
  if (std::optional<BoundaryError> failure = read_arguments(env, values, kDisclosure, &arguments)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  Result<UnlockedWallet> unlocked = unlock_wallet(std::move(arguments[0]), std::move(arguments[1]));
  // What scrypt, the cipher and the key check left of the password, the
  // derived key and the key below this frame is cleared before JavaScript runs.
  scrub_stack();
  if (!unlocked) {
    deliver(env, operation_failure(std::move(unlocked).take_failure()));
    return nullptr;
  }
  napi_value handle = nullptr;
  if (std::optional<BoundaryError> failure =
          make_signer_handle(env, std::move(unlocked).value(), &handle)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  return handle;
}

enum class Signed { kDigest, kMessage };

napi_value sign_with(napi_env env, napi_callback_info info, Signed what) {
  ArgumentValues values{};
  if (!fetched(env, info, &values)) return nullptr;
  SignerState* state = nullptr;
  std::span<const uint8_t> bytes;
  std::optional<CallFailure> failure = own_signer(env, values[0], &state);
  if (!failure && !state->wallet) {
    failure = Refusal{false, "ERR_TOLVANE_SIGNER_LOCKED",
                      "signer is locked: unlock the document again to sign"};
  }
  if (!failure) {
    failure = read_bytes(env, values[1], what == Signed::kDigest ? "digest" : "message", &bytes);
  }
  if (!failure && what == Signed::kDigest && bytes.size() != 32) {
    failure =
        Refusal{true, "ERR_INVALID_ARG_VALUE",
                "The \"digest\" argument must be 32 bytes, got " + std::to_string(bytes.size())};
  }
  if (failure) {
    throw_failure(env, std::move(*failure));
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
  if (std::optional<CallFailure> failure = own_signer(env, values[0], &state)) {
    throw_failure(env, std::move(*failure));
    return nullptr;
  }
  state->wallet.reset();  // SecretBytes wipes, unlocks and frees the key
  return undefined_value(env);
}

}  // namespace

std::optional<BoundaryError> make_signer_handle(napi_env env, UnlockedWallet wallet,
                                                napi_value* handle) {
  napi_status status = napi_create_object(env, handle);
  if (status != napi_ok) return BoundaryError(status, "Failed to create the signer handle");
  napi_value address = nullptr;
  status = napi_create_string_utf8(env, wallet.address.data(), wallet.address.size(), &address);
  if (status != napi_ok) {
    return BoundaryError(status, "Failed to convert native string into a JavaScript string");
  }
  napi_property_descriptor property{};  // read-only: neither writable nor configurable
  property.utf8name = "address";
  property.value = address;
  property.attributes = napi_enumerable;
  status = napi_define_properties(env, *handle, 1, &property);
  if (status != napi_ok) return BoundaryError(status, "Failed to set the signer's address");

  if (std::optional<BoundaryError> failure =
          adopt_handle(env, *handle, new SignerState{std::move(wallet)}, finalize_signer,
                       kSignerHandle, "the signer")) {
    return std::move(*failure);
  }
  return std::nullopt;
}

constexpr std::array<ExportEntry, 4> kSignerExports = {{
    {"unlockSigner", "unlock_signer", 0, {}, nullptr, unlock_signer},
    {"signDigest", "sign_digest", 0, {}, nullptr, sign_digest_callback},
    {"signMessage", "sign_message", 0, {}, nullptr, sign_message_callback},
    {"lockSigner", "lock_signer", 0, {}, nullptr, lock_signer},
}};

}  // namespace tolvane
