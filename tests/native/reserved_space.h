// Address space without access rights, for tests that hand a routine a
// buffer too long to exist and show that it is refused before a byte is
// touched: any read or write of it crashes the test.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

// Returns `size` bytes of reserved, inaccessible address space, or nullptr
// if the system refuses that much (Valgrind does).
inline void* reserve_inaccessible(size_t size) {
#if defined(_WIN32)
  return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
#else
  void* space = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return space == MAP_FAILED ? nullptr : space;
#endif
}

// Returns a reservation of reserve_inaccessible(size).
inline void release_reserved(void* space, size_t size) {
#if defined(_WIN32)
  (void)size;
  VirtualFree(space, 0, MEM_RELEASE);
#else
  munmap(space, size);
#endif
}
