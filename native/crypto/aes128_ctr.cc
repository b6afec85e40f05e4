#include "crypto/aes128_ctr.h"

#include <bearssl.h>

#include <cstdlib>

#include "platform/stack_wipe.h"
#ifdef TOLVANE_TEST_HOOKS
#include "crypto/aes256_gcm.h"  // testing_hooks::aes_gcm_force_portable
#endif
#include "platform/wipe.h"

// BearSSL's CTR code counts in the last 32 bits of the block only, with a
// 96-bit prefix that never changes. The files' counter is all 128 bits, so
// the prefix is carried here by hand whenever the 32-bit part wraps.

namespace tolvane {
namespace {

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
const br_block_ctr_class* hardware_aes() { return br_aes_x86ni_ctr_get_vtable(); }
#else
const br_block_ctr_class* hardware_aes() { return nullptr; }
#endif

constexpr size_t kBlock = 16;
constexpr size_t kPrefixLength = 12;

// Adds one to the 96-bit big-endian `prefix`, wrapping at 2^96.
void increment_prefix(uint8_t prefix[kPrefixLength]) {
  for (size_t i = kPrefixLength; i-- > 0;) {
    if (++prefix[i] != 0) break;
  }
}

[[gnu::noinline]] void xor_in_frame(const uint8_t key[kAes128KeyLength],
                                    const uint8_t iv[kAes128CtrIvLength],
                                    std::span<const uint8_t> input, std::span<uint8_t> output) {
  br_aes_gen_ctr_keys keys;
  const br_block_ctr_class* aes = hardware_aes();
#ifdef TOLVANE_TEST_HOOKS
  if (testing_hooks::aes_gcm_force_portable) aes = nullptr;  // one switch for both AES users
#endif
  if (aes == nullptr) aes = &br_aes_ct64_ctr_vtable;
  aes->init(&keys.vtable, key, kAes128KeyLength);

  uint8_t prefix[kPrefixLength];
  for (size_t i = 0; i < kPrefixLength; ++i) prefix[i] = iv[i];
  uint32_t counter = static_cast<uint32_t>(iv[12]) << 24 | static_cast<uint32_t>(iv[13]) << 16 |
                     static_cast<uint32_t>(iv[14]) << 8 | iv[15];

  // 64 bytes: a multiple of the block and of the AES-NI code's stride.
  uint8_t chunk[64];
  for (size_t done = 0; done < input.size();) {
    size_t length = input.size() - done < sizeof chunk ? input.size() - done : sizeof chunk;
    // Never past the block whose 32-bit counter is 0xFFFFFFFF.
    const uint64_t blocks_before_wrap = (uint64_t{1} << 32) - counter;
    if (length > blocks_before_wrap * kBlock)
      length = static_cast<size_t>(blocks_before_wrap * kBlock);
    for (size_t i = 0; i < length; ++i) chunk[i] = input[done + i];
    keys.vtable->run(&keys.vtable, prefix, counter, chunk, length);
    for (size_t i = 0; i < length; ++i) output[done + i] = chunk[i];
    const uint64_t used = (length + kBlock - 1) / kBlock;
    if (used == blocks_before_wrap) {
      increment_prefix(prefix);
      counter = 0;
    } else {
      counter += static_cast<uint32_t>(used);
    }
    done += length;
  }
  secure_wipe(chunk, sizeof chunk);
  secure_wipe(&keys, sizeof keys);
}

}  // namespace

void aes128_ctr_xor(const uint8_t key[kAes128KeyLength], const uint8_t iv[kAes128CtrIvLength],
                    std::span<const uint8_t> input, std::span<uint8_t> output) {
  if (input.size() != output.size()) std::abort();
  xor_in_frame(key, iv, input, output);
  scrub_stack();
}

}  // namespace tolvane
