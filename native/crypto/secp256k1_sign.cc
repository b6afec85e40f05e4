#include "crypto/secp256k1_sign.h"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <cstring>

#include "crypto/declassify.h"
#include "crypto/secp256k1_context.h"
#include "platform/stack_wipe.h"

namespace tolvane {

namespace {

// The library call, in a frame of its own that secp256k1_sign_recoverable
// scrubs after it returns: libsecp256k1 0.2.0 leaves the limbs of the scalar
// and of the nonce in its stack frames, and the nonce alone gives the key away.
[[gnu::noinline]] bool sign_in_frame(const uint8_t key[32], const uint8_t digest[32],
                                     uint8_t out[kRecoverableSignatureLength]) {
  // The library reads the digest twice, for the nonce and as the value signed;
  // a digest that changed between the reads (memory another thread writes)
  // would sign two values under one nonce, which gives the key away. So it is
  // read once, here.
  uint8_t value[32];
  std::memcpy(value, digest, sizeof value);
  std::memset(out, 0, kRecoverableSignatureLength);
  Secp256k1CallContext context;
  secp256k1_ecdsa_recoverable_signature signature;  // public, so not wiped
  int signed_ok = secp256k1_ecdsa_sign_recoverable(context.get(), &signature, value, key,
                                                   secp256k1_nonce_function_rfc6979, nullptr);
  // Whether the key was valid, and the signature itself, are public from here on.
  declassify(&signed_ok, sizeof signed_ok);
  declassify(&signature, sizeof signature);
  if (signed_ok != 1) return false;
  int recovery_id = 0;
  secp256k1_ecdsa_recoverable_signature_serialize_compact(context.get(), out, &recovery_id,
                                                          &signature);
  out[64] = static_cast<uint8_t>(recovery_id);
  return true;
}

}  // namespace

bool secp256k1_sign_recoverable(const uint8_t key[32], const uint8_t digest[32],
                                uint8_t out[kRecoverableSignatureLength]) {
  const bool made = sign_in_frame(key, digest, out);
  scrub_stack();
  return made;
}

}  // namespace tolvane
