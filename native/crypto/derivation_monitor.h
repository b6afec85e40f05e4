// A watch on a long key derivation (scrypt, PBKDF2) from the thread that runs
// it: how far it is, and whether it should stop. The caller owns the monitor
// and keeps it alive for the whole derivation.
#pragma once

#include <cstdint>

namespace tolvane {

class DerivationMonitor {
 public:
  // Called on the deriving thread between blocks of the work, about once a
  // millisecond, with the fraction of the work done, in [0, 1). Returns false
  // to stop: the derivation then fails with its "aborted" failure (see the
  // derivation's header), having wiped what it holds. Must not block.
  virtual bool proceed(double fraction) noexcept = 0;

 protected:
  ~DerivationMonitor() = default;
};

// One of `count` equal stages of a task that `whole` watches (a password
// change derives twice): maps the stage's fractions into the task's and
// passes on the answer. `whole` may be null, and then every call proceeds.
class DerivationStage final : public DerivationMonitor {
 public:
  DerivationStage(DerivationMonitor* whole, unsigned index, unsigned count)
      : whole_(whole), index_(index), count_(count) {}

  bool proceed(double fraction) noexcept override {
    return whole_ == nullptr || whole_->proceed((index_ + fraction) / count_);
  }

 private:
  DerivationMonitor* whole_;
  unsigned index_;
  unsigned count_;
};

// How often a derivation that works in steps of `step_cost` units asks its
// monitor: every 2^k steps, the largest such interval of at most `budget`
// units (and at least one step). A unit is one 64-byte Salsa20/8 or SHA-256
// block, so a budget of 2^14 units is well under a millisecond.
constexpr uint64_t monitor_interval_mask(uint64_t step_cost, uint64_t budget = uint64_t{1} << 14) {
  uint64_t interval = 1;
  while (interval * 2 * step_cost <= budget) interval *= 2;
  return interval - 1;
}

}  // namespace tolvane
