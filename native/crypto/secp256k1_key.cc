#include "crypto/secp256k1_key.h"

#include <secp256k1.h>
#include <secp256k1_preallocated.h>

#include <cstddef>
#include <cstring>

#include "crypto/declassify.h"
#include "crypto/stack_wipe.h"

namespace tolvane {

namespace {

// A libsecp256k1 context that lives for one call, so that no mutable state is
// shared between calls or threads. It sits in a local buffer (no allocation)
// when it fits; the library version decides the size, hence the heap fallback.
// No randomisation: that would draw random bytes, and the scalar
// multiplication is constant time without it.
class CallContext {
 public:
  CallContext() {
    if (secp256k1_context_preallocated_size(SECP256K1_CONTEXT_NONE) <= sizeof local_) {
      context_ = secp256k1_context_preallocated_create(local_, SECP256K1_CONTEXT_NONE);
      preallocated_ = true;
    } else {
      context_ = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    }
  }
  ~CallContext() {
    if (preallocated_) {
      secp256k1_context_preallocated_destroy(context_);
    } else {
      secp256k1_context_destroy(context_);
    }
  }
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  const secp256k1_context* get() const { return context_; }

 private:
  alignas(std::max_align_t) unsigned char local_[1024];
  secp256k1_context* context_ = nullptr;
  bool preallocated_ = false;
};

// The library calls, each in a frame of its own that the public functions
// scrub after it returns: libsecp256k1 0.2.0 leaves the scalar's limbs in its
// stack frames.
[[gnu::noinline]] bool valid_secret_in_frame(const uint8_t key[32]) {
  // Checking a scalar needs no precomputed tables: the static context serves.
  int valid = secp256k1_ec_seckey_verify(secp256k1_context_static, key);
  declassify(&valid, sizeof valid);  // the validity bit is public
  return valid == 1;
}

[[gnu::noinline]] bool public_key_in_frame(const uint8_t key[32], uint8_t out[65]) {
  std::memset(out, 0, 65);
  CallContext context;
  secp256k1_pubkey point;  // public, so not wiped
  int created = secp256k1_ec_pubkey_create(context.get(), &point, key);
  // Whether the key was valid, and the point itself, are public from here on.
  declassify(&created, sizeof created);
  declassify(&point, sizeof point);
  if (created != 1) return false;
  size_t length = 65;
  secp256k1_ec_pubkey_serialize(context.get(), out, &length, &point, SECP256K1_EC_UNCOMPRESSED);
  return length == 65;
}

}  // namespace

bool secp256k1_valid_secret(const uint8_t key[32]) {
  const bool valid = valid_secret_in_frame(key);
  scrub_stack();
  return valid;
}

bool secp256k1_public_key(const uint8_t key[32], uint8_t out[65]) {
  const bool made = public_key_in_frame(key, out);
  scrub_stack();
  return made;
}

}  // namespace tolvane
