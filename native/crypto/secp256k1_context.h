// The libsecp256k1 context that each call of the secp256k1 wrappers makes for
// itself, so that no mutable library state is shared between calls or
// threads.
#pragma once

#include <secp256k1.h>

#include <cstddef>

namespace tolvane {

// A context that lives for one call. It sits in a buffer of its own (no
// allocation) when the library's context fits there; the library version
// decides the size, hence a fallback to the heap for the call. No
// randomisation: that would draw random bytes, and the library's scalar
// multiplication by the generator is constant time without it.
//
// In the constant-time check build (TOLVANE_CTIME_CHECK) the context asks
// the library to declassify the intermediate results it holds to be public
// (a nonce's validity, a signature's success), which libsecp256k1 does when
// it is compiled with VALGRIND (cmake/ctime.cmake).
class Secp256k1CallContext {
 public:
  Secp256k1CallContext();
  ~Secp256k1CallContext();
  Secp256k1CallContext(const Secp256k1CallContext&) = delete;
  Secp256k1CallContext& operator=(const Secp256k1CallContext&) = delete;

  const secp256k1_context* get() const { return context_; }

 private:
  alignas(std::max_align_t) unsigned char local_[1024];
  secp256k1_context* context_ = nullptr;
  bool preallocated_ = false;
};

}  // namespace tolvane
