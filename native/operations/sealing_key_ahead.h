// Deriving a sealing key ahead, on a thread of its own, while the caller
// derives another key: an import opens a file under one password and seals
// under another, and the sealing key needs nothing of what the file holds.
// The two derivations then take about the time of one, for twice the memory
// (256 MiB each) and two cores while they overlap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "keystore/seal.h"

namespace tolvane {

class SealingKeyAhead {
 public:
  // Starts derive_sealing_key(password) on a new thread (drawing the salt
  // there). `password` must outlive this object. If no thread can be
  // started, nothing starts: take() then derives on the calling thread.
  explicit SealingKeyAhead(std::string_view password) noexcept;
  // Stops the derivation if it still runs and waits for its thread: a caller
  // that failed (or was stopped) before take() gets no key, and the one half
  // made is wiped.
  ~SealingKeyAhead();

  SealingKeyAhead(const SealingKeyAhead&) = delete;
  SealingKeyAhead& operator=(const SealingKeyAhead&) = delete;

  // The monitor for the caller's own derivation while this one runs: passes
  // the mean of both derivations' fractions to `whole` (may be null) and,
  // when `whole` says stop, stops both. Only the caller's thread ever calls
  // `whole`.
  DerivationMonitor* alongside(DerivationMonitor* whole) noexcept;

  // Waits for the key, asking `whole` about every millisecond meanwhile (its
  // fraction counting the caller's derivation as done), and returns it or
  // the derivation's failure: "scrypt failed: out of memory", or
  // "scrypt failed: aborted" when `whole` said stop. Once only.
  Result<SealingKey> take(DerivationMonitor* whole);

 private:
  // The background derivation's monitor: it records how far it is and
  // stops when told, and never blocks.
  class Background final : public DerivationMonitor {
   public:
    bool proceed(double fraction) noexcept override;
    std::atomic<double> fraction{0};
    std::atomic<bool> stop{false};
  };

  class Alongside final : public DerivationMonitor {
   public:
    explicit Alongside(Background& background) : background_(background) {}
    bool proceed(double fraction) noexcept override;
    DerivationMonitor* whole = nullptr;

   private:
    Background& background_;
  };

  void derive() noexcept;

  std::string_view password_;
  Background background_;
  Alongside alongside_{background_};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::optional<Result<SealingKey>> result_;  // under mutex_, set once by the thread
  std::thread thread_;
};

}  // namespace tolvane
