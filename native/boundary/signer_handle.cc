/*
 * Puts an unlocked key behind a JavaScript object and finds it again from a value that JavaScript
 * passes back. make_signer_handle builds the object and its public properties first and moves the
 * wallet into a heap SignerState last, which adopt_handle ties to the object together with
 * finalize_signer. signer_state asks handle_data for the same kind number, which is what allows
 * the cast of the untyped pointer back to SignerState.
 */
#include "boundary/signer_handle.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "boundary/handles.h"
#include "crypto/hex.h"

namespace tolvane {

namespace {

// The kind of a signer handle (boundary/handles.h).
constexpr uint64_t kSignerHandle = 0x96a79fc124e2b4e4;

void finalize_signer(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<SignerState*>(data);  // an unlocked key is wiped here
}

}  // namespace

std::optional<BoundaryError> make_signer_handle(napi_env env, UnlockedWallet wallet,
                                                napi_value* handle) {
  napi_status status = napi_create_object(env, handle);
  if (status != napi_ok) return BoundaryError(status, "Failed to create the signer handle");
  // Both are public: the address as stored, the public key as "0x" and 130
  // lowercase hex digits.
  const std::string public_key = "0x" + hex_string(wallet.public_key);
  napi_value address = nullptr;
  napi_value public_key_value = nullptr;
  status = napi_create_string_utf8(env, wallet.address.data(), wallet.address.size(), &address);
  if (status == napi_ok) {
    status = napi_create_string_utf8(env, public_key.data(), public_key.size(), &public_key_value);
  }
  if (status != napi_ok) {
    return BoundaryError(status, "Failed to convert native string into a JavaScript string");
  }
  // Read-only: neither writable nor configurable.
  std::array<napi_property_descriptor, 2> properties{};
  properties[0].utf8name = "address";
  properties[0].value = address;
  properties[0].attributes = napi_enumerable;
  properties[1].utf8name = "publicKey";
  properties[1].value = public_key_value;
  properties[1].attributes = napi_enumerable;
  status = napi_define_properties(env, *handle, properties.size(), properties.data());
  if (status != napi_ok) return BoundaryError(status, "Failed to set the signer's address");

  // The wallet is moved from here, so its address and public key had to be read above. Nothing
  // below frees the new state when the call fails: from here on it belongs to adopt_handle.
  if (std::optional<BoundaryError> failure =
          adopt_handle(env, *handle, new SignerState{std::move(wallet)}, finalize_signer,
                       kSignerHandle, "the signer")) {
    return std::move(*failure);
  }
  return std::nullopt;
}

std::optional<BoundaryError> signer_state(napi_env env, napi_value value, SignerState** state) {
  void* data = nullptr;
  if (std::optional<BoundaryError> failure = handle_data(env, value, kSignerHandle, &data)) {
    return failure;
  }
  // Null without a failure means a value of another kind. The state's wallet is not looked at
  // here, so a caller must check that it still has a value before using it.
  if (data == nullptr) {
    return refusal(
        "ERR_INVALID_ARG_TYPE",
        "The \"signer\" argument must be a signer that this module made in this environment");
  }
  *state = static_cast<SignerState*>(data);
  return std::nullopt;
}

}  // namespace tolvane
