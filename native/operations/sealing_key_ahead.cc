#include "operations/sealing_key_ahead.h"

#include <array>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/stack_wipe.h"

namespace tolvane {

bool SealingKeyAhead::Background::proceed(double done) noexcept {
  fraction.store(done, std::memory_order_relaxed);
  return !stop.load(std::memory_order_relaxed);
}

bool SealingKeyAhead::Alongside::proceed(double done) noexcept {
  if (whole == nullptr) return !background_.stop.load(std::memory_order_relaxed);
  const double other = background_.fraction.load(std::memory_order_relaxed);
  if (whole->proceed((done + other) / 2)) return true;
  background_.stop.store(true);
  return false;
}

SealingKeyAhead::SealingKeyAhead(std::string_view password) noexcept : password_(password) {
  try {
    thread_ = std::thread(&SealingKeyAhead::derive, this);
  } catch (const std::system_error&) {
    // No thread: take() derives on the caller's.
  }
}

SealingKeyAhead::~SealingKeyAhead() {
  background_.stop.store(true);
  if (thread_.joinable()) thread_.join();
}

DerivationMonitor* SealingKeyAhead::alongside(DerivationMonitor* whole) noexcept {
  alongside_.whole = whole;
  return &alongside_;
}

void SealingKeyAhead::derive() noexcept {
  std::array<uint8_t, kSealKeyLength> working{};
  Result<SealingKey> key = derive_sealing_key(password_, working, &background_);
  // What scrypt and the copy into locked memory left on this thread's stack.
  scrub_stack();
  std::lock_guard<std::mutex> lock(mutex_);
  result_.emplace(std::move(key));
  finished_.notify_all();
}

Result<SealingKey> SealingKeyAhead::take(DerivationMonitor* whole) {
  if (!thread_.joinable()) {
    DerivationStage second_half(whole, 1, 2);
    std::array<uint8_t, kSealKeyLength> working{};
    return derive_sealing_key(password_, working, &second_half);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  while (!result_) {
    finished_.wait_for(lock, std::chrono::milliseconds(1));
    if (!result_ && whole != nullptr && !background_.stop.load() &&
        !whole->proceed((1 + background_.fraction.load(std::memory_order_relaxed)) / 2)) {
      background_.stop.store(true);
    }
  }
  Result<SealingKey> key = std::move(*result_);
  result_.reset();
  return key;
}

}  // namespace tolvane
