// The signer handle: a JavaScript object that owns a document's unlocked key
// for as long as JavaScript keeps it, and never shows it.
#pragma once

#include <node_api.h>

#include <optional>

#include "boundary/errors.h"
#include "operations/unlocked_wallet.h"

namespace tolvane {

// What a handle owns: the unlocked key and address until it is locked or
// collected. Released (the key wiped) by lockSigner or by the finalizer.
struct SignerState {
  std::optional<UnlockedWallet> wallet;
};

// Makes into *handle the signer handle of `wallet`: a new object with two
// read-only, enumerable properties, `address` (the document's address as
// stored) and `publicKey` ("0x" and the hex of the uncompressed public key
// that unlock_wallet computed), then the wrap that takes `wallet` over, then
// the tag of this module's signers in this environment. Returns no error, or the failed
// call's; the key is wiped either way when nothing holds it.
std::optional<BoundaryError> make_signer_handle(napi_env env, UnlockedWallet wallet,
                                                napi_value* handle);

// Sets *state to what `value` owns if it is a signer handle that this
// registration made. Returns no error, a failed call's, or for any other
// value the refusal (TypeError, ERR_INVALID_ARG_TYPE) "The \"signer\"
// argument must be a signer that this module made in this environment".
std::optional<BoundaryError> signer_state(napi_env env, napi_value value, SignerState** state);

}  // namespace tolvane
