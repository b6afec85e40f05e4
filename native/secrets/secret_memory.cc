#include "secrets/secret_memory.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdlib>

#include "platform/private_pages.h"

namespace tolvane {

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
void (*on_secret_pages_free)(const uint8_t*, size_t) = nullptr;
void (*on_memory_lock)(const void*, size_t) = nullptr;
void (*on_memory_unlock)(const void*, size_t) = nullptr;
void (*on_secret_copied)(const uint8_t*, size_t) = nullptr;
}  // namespace testing_hooks
#endif

namespace {

size_t page_size() {
  // 4 KiB on Linux x86-64 and Windows x64, 16 KiB on macOS arm64.
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize > 0 ? static_cast<size_t>(info.dwPageSize) : 4096;
#else
  long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<size_t>(size) : 4096;
#endif
}

// The platform calls: zero-filled pages of their own, or the end of the
// process; and their return.
void* map_zeroed_pages(size_t size) {
#if defined(_WIN32)
  void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) std::abort();
#else
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) std::abort();
#endif
  return pages;
}

void unmap_pages(void* pages, size_t size) {
#if defined(_WIN32)
  (void)size;  // MEM_RELEASE frees the whole reservation, and takes 0
  (void)VirtualFree(pages, 0, MEM_RELEASE);
#else
  munmap(pages, size);
#endif
}

}  // namespace

size_t secret_pages_size(size_t capacity) {
  if (capacity == 0) return 0;
  const size_t page = page_size();
  if (capacity > SIZE_MAX - page) std::abort();
  return (capacity + page - 1) / page * page;
}

uint8_t* secret_pages_allocate(size_t capacity) {
  const size_t size = secret_pages_size(capacity);
  if (size == 0) return nullptr;
  // A mapping of its own rather than the heap: the advice below stays with the
  // pages, and heap pages go back to other data once freed.
  void* pages = map_zeroed_pages(size);
  keep_pages_private(pages, size);
  return static_cast<uint8_t*>(pages);  // zero-filled by the kernel
}

void secret_pages_free(uint8_t* pages, size_t capacity) {
  if (pages == nullptr) return;
#ifdef TOLVANE_TEST_HOOKS
  if (testing_hooks::on_secret_pages_free) {
    testing_hooks::on_secret_pages_free(pages, secret_pages_size(capacity));
  }
#endif
  unmap_pages(pages, secret_pages_size(capacity));
}

void memory_lock(const void* start, size_t length) {
#ifdef TOLVANE_TEST_HOOKS
  if (testing_hooks::on_memory_lock) testing_hooks::on_memory_lock(start, length);
#endif
#if defined(_WIN32)
  // The default working-set quota allows only a few hundred KiB to be
  // locked; like mlock beyond RLIMIT_MEMLOCK, a refusal is ignored.
  (void)VirtualLock(const_cast<void*>(start), length);
#else
  (void)mlock(start, length);
#endif
}

void memory_unlock(const void* start, size_t length) {
#ifdef TOLVANE_TEST_HOOKS
  if (testing_hooks::on_memory_unlock) testing_hooks::on_memory_unlock(start, length);
#endif
#if defined(_WIN32)
  (void)VirtualUnlock(const_cast<void*>(start), length);
#else
  (void)munlock(start, length);
#endif
}

}  // namespace tolvane
