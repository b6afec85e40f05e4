/*
 * Carries secret bytes from an unlocked buffer to a locked holder and wipes them at the end. A
 * SecretBuffer hands its pages to a SecretBytes without copying, and a moved-from object is left
 * null with zero sizes, so its release returns early. Both release paths wipe whole pages, sized
 * from capacity_ and not from the length in use.
 */
#include "secrets/secret_bytes.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/wipe.h"
#include "secrets/secret_memory.h"

namespace tolvane {

SecretBuffer::SecretBuffer(size_t capacity)
    : start_(secret_pages_allocate(capacity)), capacity_(capacity) {}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  if (this != &other) {
    release();
    start_ = std::exchange(other.start_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

SecretBuffer::~SecretBuffer() { release(); }

void SecretBuffer::release() noexcept {
  if (start_ == nullptr) return;
  // The page rounding is ours too: wipe every byte that was allocated.
  secure_wipe(start_, secret_pages_size(capacity_));
  // capacity_ must still hold its value here, because the size to unmap is computed from it.
  secret_pages_free(start_, capacity_);
  start_ = nullptr;
  capacity_ = 0;
}

// Emptying `buffer` keeps its destructor from wiping and freeing the pages taken over here. start_
// is declared before locked_start_, so it is already set when the locked range is copied from it.
SecretBytes::SecretBytes(SecretBuffer buffer, size_t length)
    : start_(std::exchange(buffer.start_, nullptr)),
      length_(length),
      capacity_(std::exchange(buffer.capacity_, 0)),
      locked_start_(start_),
      locked_length_(length) {
  if (length > capacity_) std::abort();
  memory_lock(locked_start_, locked_length_);
}

SecretBytes SecretBytes::adopt(SecretBuffer buffer, size_t length) {
  return SecretBytes(std::move(buffer), length);
}

SecretBytes SecretBytes::copy_of(std::span<uint8_t> source) {
  SecretBuffer copy(source.size());
  if (!source.empty()) std::memcpy(copy.data(), source.data(), source.size());
  SecretBytes secret(std::move(copy), source.size());
  // The source is wiped only once the copy is complete and the lock has been requested.
  secure_wipe(source.data(), source.size());
#ifdef TOLVANE_TEST_HOOKS
  if (testing_hooks::on_secret_copied)
    testing_hooks::on_secret_copied(source.data(), source.size());
#endif
  return secret;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      locked_start_(std::exchange(other.locked_start_, nullptr)),
      locked_length_(std::exchange(other.locked_length_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // The old secret is wiped and freed before its pointer is overwritten; the self-check above
    // keeps a self-move from destroying the contents.
    release();
    start_ = std::exchange(other.start_, nullptr);
    length_ = std::exchange(other.length_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    locked_start_ = std::exchange(other.locked_start_, nullptr);
    locked_length_ = std::exchange(other.locked_length_, 0);
  }
  return *this;
}

SecretBytes::~SecretBytes() { release(); }

void SecretBytes::release() noexcept {
  // A moved-from SecretBytes owns nothing: its allocation is released by the
  // object it moved to.
  if (start_ == nullptr && capacity_ == 0) return;
  secure_wipe(start_, length_);
  length_ = 0;
  secure_wipe(start_, secret_pages_size(capacity_));
  // Unlocking comes after both wipes, so the pages hold only zeros once they may be swapped out,
  // and before the free, while the range is still mapped.
  memory_unlock(locked_start_, locked_length_);
  if (capacity_ != 0) secret_pages_free(start_, capacity_);
  start_ = nullptr;
  capacity_ = 0;
  locked_start_ = nullptr;
  locked_length_ = 0;
}

}  // namespace tolvane
