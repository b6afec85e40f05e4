// Deriving a sealing key ahead, on a thread of its own, while the caller
// derives another key: an import opens a file under one password and seals
// under another, a password change or an export opens a document and seals
// anew, and the sealing key needs nothing of what is opened. The two
// derivations then take about the time of one, for twice the memory
// (256 MiB each) and two cores while they overlap.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "keystore/seal.h"
#include "keystore/v3/seal.h"
#include "platform/stack_wipe.h"

namespace tolvane {

// The derivations a KeyAhead runs: the sealing key of one of our documents
// (keystore/seal.h) ...
struct DocumentSealingKey {
  using Key = SealingKey;
  Result<SealingKey> operator()(std::string_view password, DerivationMonitor* monitor) const;
};

// ... or the key of a v3 file sealed with `kdf` (keystore/v3/seal.h).
struct V3FileSealingKey {
  using Key = V3SealingKey;
  V3Kdf kdf;
  Result<V3SealingKey> operator()(std::string_view password, DerivationMonitor* monitor) const;
};

// The thread, the monitors and the wait of a KeyAhead, whatever it derives.
class DerivationAhead {
 public:
  DerivationAhead(const DerivationAhead&) = delete;
  DerivationAhead& operator=(const DerivationAhead&) = delete;

  // The monitor for the caller's own derivation while this one runs: passes
  // the mean of both derivations' fractions to `whole` (may be null) and,
  // when `whole` says stop, stops both. Only the caller's thread ever calls
  // `whole`.
  DerivationMonitor* alongside(DerivationMonitor* whole) noexcept;

 protected:
  DerivationAhead() = default;
  ~DerivationAhead() = default;

  // Runs body(*this) on a new thread; if none can be started, nothing runs
  // and started() stays false.
  void start(void (*body)(DerivationAhead&)) noexcept;
  bool started() const { return thread_.joinable(); }
  // Stops the derivation if it still runs and waits for its thread.
  void stop_and_join() noexcept;
  // Waits until the thread has set `done_`, asking `whole` about every
  // millisecond meanwhile (its fraction counting the caller's derivation as
  // done); a stop from `whole` stops the derivation, which then ends soon.
  void wait(DerivationMonitor* whole);

  // The background derivation's monitor: it records how far it is and
  // stops when told, and never blocks.
  class Background final : public DerivationMonitor {
   public:
    bool proceed(double fraction) noexcept override;
    std::atomic<double> fraction{0};
    std::atomic<bool> stop{false};
  };

  Background background_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;  // under mutex_, set once by the thread

 private:
  class Alongside final : public DerivationMonitor {
   public:
    explicit Alongside(Background& background) : background_(background) {}
    bool proceed(double fraction) noexcept override;
    DerivationMonitor* whole = nullptr;

   private:
    Background& background_;
  };

  Alongside alongside_{background_};
  std::thread thread_;
};

template <class Derivation>
class KeyAhead final : public DerivationAhead {
 public:
  using Key = typename Derivation::Key;

  // Starts derivation(password) on a new thread (drawing the salt there).
  // `password` must outlive this object. If no thread can be started,
  // nothing starts: take() then derives on the calling thread.
  explicit KeyAhead(std::string_view password, Derivation derivation = {}) noexcept
      : password_(password), derivation_(std::move(derivation)) {
    start(&run);
  }
  // Stops the derivation if it still runs and waits for its thread: a caller
  // that failed (or was stopped) before take() gets no key, and the one half
  // made is wiped.
  ~KeyAhead() { stop_and_join(); }

  // Waits for the key, asking `whole` about every millisecond meanwhile, and
  // returns it or the derivation's failure ("… failed: out of memory", or
  // "… failed: aborted" when `whole` said stop). Once only.
  Result<Key> take(DerivationMonitor* whole) {
    if (!started()) {
      DerivationStage second_half(whole, 1, 2);
      return derivation_(password_, &second_half);
    }
    wait(whole);
    std::lock_guard<std::mutex> lock(mutex_);
    Result<Key> key = std::move(*result_);
    result_.reset();
    return key;
  }

 private:
  static void run(DerivationAhead& base) noexcept {
    auto& self = static_cast<KeyAhead&>(base);
    Result<Key> key = self.derivation_(self.password_, &self.background_);
    // What the derivation and the copy into locked memory left on this
    // thread's stack.
    scrub_stack();
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.result_.emplace(std::move(key));
    self.done_ = true;
    self.finished_.notify_all();
  }

  std::string_view password_;
  Derivation derivation_;
  std::optional<Result<Key>> result_;  // under mutex_, set once by the thread
};

// The sealing key of one of our documents, derived ahead.
using SealingKeyAhead = KeyAhead<DocumentSealingKey>;

}  // namespace tolvane
