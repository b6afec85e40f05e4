// SecretText: an owned text buffer that is wiped whole before it is freed.
//
// The argument texts of the operations (passwords, key texts, documents) and
// their results (documents, addresses, private keys) travel between the
// boundary and the operations in this type instead of std::string, whose
// buffers are freed as they are, whose growth leaves copies behind and whose
// short strings live inside the object (and so survive in every moved-from
// string). Every text is wiped, secret or not: telling them apart buys
// nothing (a 453-byte document costs nothing to wipe; a 200 MB one about
// 20 ms, beside the 280 ms of reading it). Not locked in memory: a text may
// be any size, and the JavaScript strings it came from or goes to are beyond
// reach anyway.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane {

class SecretText {
 public:
  // An empty text; allocates nothing.
  SecretText() = default;
  // `capacity` zero bytes, all of them the text (size() == capacity).
  explicit SecretText(size_t capacity);
  // `capacity` bytes of unspecified value, all of them the text, for a
  // caller that writes them all before anything reads them (a copy).
  static SecretText uninitialized(size_t capacity);
  // A copy of `text` in a buffer of exactly its length.
  static SecretText copy_of(std::string_view text);

  // Moves hand over the buffer itself: no byte is copied, and the moved-from
  // text is empty.
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  // Wipes the whole buffer (its capacity, not only the text) and frees it.
  ~SecretText();

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_, size_}; }

  // Shortens the text to its first `size` bytes (size <= size()); the bytes
  // after it stay in the buffer and are wiped with it.
  void truncate(size_t size);

 private:
  void release() noexcept;

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace tolvane
