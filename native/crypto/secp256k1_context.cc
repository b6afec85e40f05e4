/*
 * Gives each Secp256k1CallContext a libsecp256k1 context of its own, built inside the object if it
 * fits and on the heap otherwise.
 */
#include "crypto/secp256k1_context.h"

#include <secp256k1_preallocated.h>

namespace tolvane {

namespace {

#ifdef TOLVANE_CTIME_CHECK
constexpr unsigned int kContextFlags = SECP256K1_CONTEXT_DECLASSIFY;
#else
constexpr unsigned int kContextFlags = SECP256K1_CONTEXT_NONE;
#endif

}  // namespace

Secp256k1CallContext::Secp256k1CallContext() {
  if (secp256k1_context_preallocated_size(kContextFlags) <= sizeof local_) {
    context_ = secp256k1_context_preallocated_create(local_, kContextFlags);
    preallocated_ = true;
  } else {
    context_ = secp256k1_context_create(kContextFlags);
  }
}

Secp256k1CallContext::~Secp256k1CallContext() {
  // Teardown must match the constructor's branch: secp256k1_context_destroy frees heap memory,
  // which local_ is not.
  if (preallocated_) {
    secp256k1_context_preallocated_destroy(context_);
  } else {
    secp256k1_context_destroy(context_);
  }
}

}  // namespace tolvane
