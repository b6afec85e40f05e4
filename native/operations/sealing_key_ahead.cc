/*
 * Runs one derivation on a second thread while the caller runs its own, and merges their progress
 * into one. The threads share two atomics, a fraction that the background monitor writes and a
 * stop flag that it polls, and `done_` under the mutex. The caller's derivation reports through
 * alongside(); wait() then follows the other to its end.
 */
#include "operations/sealing_key_ahead.h"

#include <chrono>
#include <functional>
#include <system_error>

namespace tolvane {

Result<SealingKey> DocumentSealingKey::operator()(std::string_view password,
                                                  DerivationMonitor* monitor) const {
  std::array<uint8_t, kSealKeyLength> working{};
  return derive_sealing_key(password, working, monitor);
}

Result<V3SealingKey> V3FileSealingKey::operator()(std::string_view password,
                                                  DerivationMonitor* monitor) const {
  return derive_v3_sealing_key(password, kdf, monitor);
}

bool DerivationAhead::Background::proceed(double done) noexcept {
  fraction.store(done, std::memory_order_relaxed);
  return !stop.load(std::memory_order_relaxed);
}

bool DerivationAhead::Alongside::proceed(double done) noexcept {
  if (whole == nullptr) return !background_.stop.load(std::memory_order_relaxed);
  const double other = background_.fraction.load(std::memory_order_relaxed);
  // Each derivation is half the task: 0.6 here and 0.2 there report 0.4.
  if (whole->proceed((done + other) / 2)) return true;
  background_.stop.store(true);
  return false;
}

void DerivationAhead::start(void (*body)(DerivationAhead&)) noexcept {
  try {
    thread_ = std::thread(body, std::ref(*this));
  } catch (const std::system_error&) {
    // No thread: the caller derives on its own.
  }
}

void DerivationAhead::stop_and_join() noexcept {
  // The flag goes first, or the join would last until the derivation ended by itself.
  background_.stop.store(true);
  if (thread_.joinable()) thread_.join();
}

DerivationMonitor* DerivationAhead::alongside(DerivationMonitor* whole) noexcept {
  alongside_.whole = whole;
  return &alongside_;
}

void DerivationAhead::wait(DerivationMonitor* whole) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!done_) {
    finished_.wait_for(lock, std::chrono::milliseconds(1));
    // After a stop `whole` is asked no more, but the loop goes on until `done_`: take() needs the
    // stored result.
    if (!done_ && whole != nullptr && !background_.stop.load() &&
        !whole->proceed((1 + background_.fraction.load(std::memory_order_relaxed)) / 2)) {
      background_.stop.store(true);
    }
  }
}

}  // namespace tolvane
