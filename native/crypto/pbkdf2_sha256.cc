#include "crypto/pbkdf2_sha256.h"

#include <bearssl.h>

#include <algorithm>

#include "platform/wipe.h"

namespace tolvane {
namespace {

constexpr size_t kBlockSize = 32;
// One iteration is two SHA-256 blocks: the inner and the outer hash of the
// 32-byte U, the key's padded blocks being precomputed.
constexpr uint64_t kIterationMask = monitor_interval_mask(2);

// The derivation itself; false when `monitor` stopped it (out then holds
// whatever was written so far, for the caller to wipe).
bool derive(std::span<const uint8_t> password, std::span<const uint8_t> salt, uint32_t iterations,
            std::span<uint8_t> out, DerivationMonitor* monitor) {
  // The inner and outer key states are computed once from the password and
  // reused for every HMAC below.
  br_hmac_key_context key;
  br_hmac_key_init(&key, &br_sha256_vtable, password.data(), password.size());
  br_hmac_context mac;
  uint8_t u[kBlockSize];
  uint8_t t[kBlockSize];
  const size_t blocks = (out.size() + kBlockSize - 1) / kBlockSize;
  const double total = static_cast<double>(blocks) * iterations;
  bool completed = true;

  uint32_t block_index = 1;
  for (size_t done = 0; done < out.size() && completed; done += kBlockSize, ++block_index) {
    const uint8_t counter[4] = {
        static_cast<uint8_t>(block_index >> 24), static_cast<uint8_t>(block_index >> 16),
        static_cast<uint8_t>(block_index >> 8), static_cast<uint8_t>(block_index)};
    br_hmac_init(&mac, &key, 0);
    br_hmac_update(&mac, salt.data(), salt.size());
    br_hmac_update(&mac, counter, sizeof counter);
    br_hmac_out(&mac, u);
    std::copy_n(u, kBlockSize, t);
    for (uint32_t i = 1; i < iterations; ++i) {
      if (monitor != nullptr && (i & kIterationMask) == 0) {
        const double finished = static_cast<double>(block_index - 1) * iterations + i;
        if (!monitor->proceed(finished / total)) {
          completed = false;
          break;
        }
      }
      br_hmac_init(&mac, &key, 0);
      br_hmac_update(&mac, u, kBlockSize);
      br_hmac_out(&mac, u);
      for (size_t k = 0; k < kBlockSize; ++k) t[k] ^= u[k];
    }
    if (completed) std::copy_n(t, std::min(kBlockSize, out.size() - done), out.data() + done);
  }

  secure_wipe(&key, sizeof key);
  secure_wipe(&mac, sizeof mac);
  secure_wipe(u, sizeof u);
  secure_wipe(t, sizeof t);
  return completed;
}

}  // namespace

void pbkdf2_sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                   uint32_t iterations, std::span<uint8_t> out) {
  (void)derive(password, salt, iterations, out, nullptr);
}

Status pbkdf2_sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                     uint32_t iterations, std::span<uint8_t> out, DerivationMonitor* monitor) {
  if (derive(password, salt, iterations, out, monitor)) return {};
  secure_wipe(out.data(), out.size());
  return fail("pbkdf2 failed: aborted");
}

}  // namespace tolvane
