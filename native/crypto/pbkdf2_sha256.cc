#include "crypto/pbkdf2_sha256.h"

#include <bearssl.h>

#include <algorithm>

#include "platform/wipe.h"

namespace tolvane {
namespace {

constexpr size_t kBlockSize = 32;
constexpr size_t kShaBlock = 64;
// The monitor is asked every 2^12 SHA-256 blocks (256 KiB hashed): about a
// millisecond of work, however the work is split between iterations, output
// blocks and a long salt (scrypt's second stage hashes 128 * r * p bytes).
constexpr uint64_t kAskInterval = uint64_t{1} << 12;
// A long salt is hashed in pieces of this many bytes, with a question between.
constexpr size_t kSaltPiece = kAskInterval * kShaBlock;

// Counts the SHA-256 blocks done and asks the monitor (may be null) each
// time another kAskInterval of them is done.
class WorkMeter {
 public:
  WorkMeter(DerivationMonitor* monitor, uint64_t total) : monitor_(monitor), total_(total) {}

  // Adds `blocks` to the work done; returns false if the monitor says stop.
  bool add(uint64_t blocks) {
    done_ += blocks;
    if (monitor_ == nullptr || done_ < next_) return true;
    next_ = done_ + kAskInterval;
    return monitor_->proceed(done_ >= total_ ? kLastFraction : static_cast<double>(done_) / total_);
  }

 private:
  static constexpr double kLastFraction = 0.9999;  // fractions stay below 1
  DerivationMonitor* monitor_;
  uint64_t total_;
  uint64_t done_ = 0;
  uint64_t next_ = kAskInterval;
};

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
  WorkMeter meter(monitor, pbkdf2_sha256_blocks(salt.size(), iterations, out.size()));
  // The blocks of the first HMAC of an output block that follow the salt's
  // whole blocks: its tail, the counter, the padding and the outer hash.
  const uint64_t first_tail = pbkdf2_sha256_blocks(salt.size(), 1, 1) - salt.size() / kShaBlock;
  bool completed = true;

  uint32_t block_index = 1;
  for (size_t done = 0; done < out.size() && completed; done += kBlockSize, ++block_index) {
    const uint8_t counter[4] = {
        static_cast<uint8_t>(block_index >> 24), static_cast<uint8_t>(block_index >> 16),
        static_cast<uint8_t>(block_index >> 8), static_cast<uint8_t>(block_index)};
    br_hmac_init(&mac, &key, 0);
    for (size_t at = 0; at < salt.size() && completed; at += kSaltPiece) {
      const size_t piece = std::min(kSaltPiece, salt.size() - at);
      br_hmac_update(&mac, salt.data() + at, piece);
      completed = meter.add(piece / kShaBlock);
    }
    if (!completed) break;
    br_hmac_update(&mac, counter, sizeof counter);
    br_hmac_out(&mac, u);
    completed = meter.add(first_tail);
    std::copy_n(u, kBlockSize, t);
    for (uint32_t i = 1; i < iterations && completed; ++i) {
      br_hmac_init(&mac, &key, 0);
      br_hmac_update(&mac, u, kBlockSize);
      br_hmac_out(&mac, u);
      for (size_t k = 0; k < kBlockSize; ++k) t[k] ^= u[k];
      completed = meter.add(2);  // the inner and the outer hash of U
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
