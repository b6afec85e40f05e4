// SecretBuffer and SecretBytes: the only containers for secret bytes.
//
// A SecretBuffer is an owned, zero-filled allocation on pages of its own that
// is not locked: the place where a secret is produced (decoded key bytes,
// decrypted plaintext). A SecretBytes owns such an allocation, keeps it locked
// in memory while it lives and, on release, wipes the whole allocation,
// unlocks exactly the range it locked and frees it. Both are move-only and
// release exactly once, on every path, by RAII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane {

class SecretBuffer {
 public:
  // Allocates `capacity` zero-filled bytes. capacity 0 allocates nothing.
  explicit SecretBuffer(size_t capacity);
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  // Wipes the whole allocation and frees it.
  ~SecretBuffer();

  uint8_t* data() { return start_; }
  size_t capacity() const { return capacity_; }
  std::span<uint8_t> bytes() { return {start_, capacity_}; }

 private:
  friend class SecretBytes;
  void release() noexcept;

  uint8_t* start_ = nullptr;
  size_t capacity_ = 0;
};

class SecretBytes {
 public:
  // Takes over `buffer`; its first `length` bytes (length <= capacity) are the
  // contents, the rest is spare space that is wiped with it. Locks
  // [start, start + length); the outcome of the locking call is not examined.
  static SecretBytes adopt(SecretBuffer buffer, size_t length);

  // Copies `source` into a new allocation of exactly its length, locks it, and
  // then wipes `source` with writes the compiler cannot drop.
  static SecretBytes copy_of(std::span<uint8_t> source);

  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  // Release: zero the contents, set the length to 0, zero the whole
  // allocation, unlock the range locked at creation, free.
  ~SecretBytes();

  const uint8_t* data() const { return start_; }
  size_t size() const { return length_; }
  std::span<const uint8_t> bytes() const { return {start_, length_}; }

 private:
  SecretBytes(SecretBuffer buffer, size_t length);
  void release() noexcept;

  uint8_t* start_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
  const uint8_t* locked_start_ = nullptr;
  size_t locked_length_ = 0;
};

}  // namespace tolvane
