/*
 * Keeps a secret text in a heap array with a single owner. Moves take the pointer and empty the
 * source, so each array is wiped and deleted once. size_ may shrink, while capacity_ keeps the
 * allocated length for the wipe.
 */
#include "secrets/secret_text.h"

#include <cstring>
#include <utility>

#include "platform/wipe.h"  // a text wipes its whole buffer before freeing it

namespace tolvane {

SecretText::SecretText(size_t capacity)
    : data_(capacity == 0 ? nullptr : new char[capacity]()), size_(capacity), capacity_(capacity) {}

// The characters are indeterminate until the caller writes them, although size_ already counts
// them all.
SecretText SecretText::uninitialized(size_t capacity) {
  SecretText text;
  if (capacity == 0) return text;
  text.data_ = new char[capacity];
  text.size_ = capacity;
  text.capacity_ = capacity;
  return text;
}

SecretText SecretText::copy_of(std::string_view text) {
  SecretText copy = uninitialized(text.size());
  if (!text.empty()) std::memcpy(copy.data_, text.data(), text.size());
  return copy;
}

SecretText::SecretText(SecretText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

SecretText::~SecretText() { release(); }

// A larger size is ignored. capacity_ stays as it was: 64 characters cut to 10 still have all 64
// wiped on release.
void SecretText::truncate(size_t size) {
  if (size < size_) size_ = size;
}

void SecretText::release() noexcept {
  if (data_ == nullptr) return;
  secure_wipe(data_, capacity_);
  delete[] data_;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace tolvane
