#include "crypto/secp256k1_key.h"

#include <secp256k1.h>

#include <cstring>

#include "crypto/declassify.h"
#include "crypto/secp256k1_context.h"
#include "platform/stack_wipe.h"

namespace tolvane {

namespace {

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
  Secp256k1CallContext context;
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
