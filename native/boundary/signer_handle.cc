#include "boundary/signer_handle.h"

#include <cstdint>
#include <string>
#include <utility>

#include "boundary/handles.h"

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

std::optional<BoundaryError> signer_state(napi_env env, napi_value value, SignerState** state) {
  void* data = nullptr;
  if (std::optional<BoundaryError> failure = handle_data(env, value, kSignerHandle, &data)) {
    return failure;
  }
  if (data == nullptr) {
    return refusal(
        "ERR_INVALID_ARG_TYPE",
        "The \"signer\" argument must be a signer that this module made in this environment");
  }
  *state = static_cast<SignerState*>(data);
  return std::nullopt;
}

}  // namespace tolvane
