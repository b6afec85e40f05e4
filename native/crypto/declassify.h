// Declassifying values computed from secrets, for the constant-time check.
//
// Code that handles secrets takes no branch and no memory index that depends
// on them, except on results that are public by design: a key's validity
// bit, the outcome of a tag comparison, a public key. The constant-time check
// (tests/ctime, run under Valgrind's memcheck) marks the secrets undefined,
// so memcheck reports every use of them in a branch or an address; such a
// public result is passed to declassify() right before it is branched on.
#pragma once

#include <cstddef>

#ifdef TOLVANE_CTIME_CHECK
#include <valgrind/memcheck.h>
#endif

namespace tolvane {

// Marks the `size` bytes at `data` as public. In the constant-time check
// build (TOLVANE_CTIME_CHECK) it tells memcheck that they are defined; in
// every other build it does nothing and costs nothing.
inline void declassify(const void* data, size_t size) {
#ifdef TOLVANE_CTIME_CHECK
  (void)VALGRIND_MAKE_MEM_DEFINED(data, size);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace tolvane
