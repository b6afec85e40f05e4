// Signer handles: a document's private key unlocked into native memory and
// held there for a JavaScript object that never sees it, with the functions
// that sign with it and lock it. lib/signer.js builds the Signer class of the
// package on them.
#pragma once

#include <node_api.h>

#include <array>

#include "boundary/module.h"

namespace tolvane {

// The signer's functions, registered with register_callbacks; each has a
// callback of its own, as their arguments and results are not strings:
//
//   unlockSigner(keystoreJson, password) -> handle
//     Reads both arguments and unlocks them as the unlockWallet row of the
//     operation table does (the document described in a rejection, the
//     password named by its kind only; operations/unlocked_wallet.h:
//     unlock_wallet). Returns a new object, the handle
//     (boundary/signer_handle.h), with two read-only properties: `address`
//     (the document's address as stored) and `publicKey` (the key's
//     uncompressed public key, "0x04" and 128 lowercase hex digits); the key
//     is wrapped into it
//     (napi_wrap) and it is type-tagged as this module's signer in this
//     environment. Its finalizer wipes and frees the key if it is unlocked
//     still. A failed unlock is delivered as an operation failure (code
//     GenericFailure, the operation's message).
//   signDigest(handle, digest) -> signature text
//     digest: a Uint8Array (a Buffer too) of exactly 32 bytes.
//   signMessage(handle, message) -> signature text
//     message: a Uint8Array of any length, signed as personal_sign does.
//   lockSigner(handle) -> undefined
//     Wipes and frees the key now; later signing is refused as locked. A
//     locked handle stays locked; locking it again does nothing.
//
// The signature text is operations/unlocked_wallet.h's: "0x", r, s and v. Refusals
// are thrown with Node's codes and never show an argument's content:
//   a handle that is not a signer of this module in this environment:
//     TypeError, code ERR_INVALID_ARG_TYPE
//   a locked handle (checked next): Error, code ERR_TOLVANE_SIGNER_LOCKED,
//     "signer is locked: unlock the document again to sign"
//   a digest or message that is no Uint8Array: TypeError ERR_INVALID_ARG_TYPE
//   a digest of another length: TypeError ERR_INVALID_ARG_VALUE
// A failed host call is delivered as errors.h says. The stack below each
// callback that held a secret (unlocking and signing) is cleared before it
// returns. Constant-initialised: complete before the host first calls the
// module entry.
extern const std::array<CallbackEntry, 4> kSignerExports;

}  // namespace tolvane
