#include "platform/private_pages.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

// The C library headers of a build against an older glibc may lack them; the
// numbers are the kernel's, the same on x86-64 and arm64, and a kernel that
// does not know one refuses it harmlessly.
#if defined(__linux__) && !defined(MADV_DONTDUMP)
#define MADV_DONTDUMP 16
#endif
#if defined(__linux__) && !defined(MADV_WIPEONFORK)
#define MADV_WIPEONFORK 18
#endif

namespace tolvane {

void keep_pages_private(void* start, size_t length) {
#if defined(MADV_DONTDUMP)
  // A core handler in a pipe (systemd-coredump, apport) ignores RLIMIT_CORE,
  // so the advice matters even where the soft limit is 0.
  (void)madvise(start, length, MADV_DONTDUMP);
#endif
#if defined(MADV_WIPEONFORK)
  // Zero pages rather than MADV_DONTFORK's missing ones: a forked child that
  // releases a SecretBytes writes its wipe to the range and must not fault.
  (void)madvise(start, length, MADV_WIPEONFORK);
#endif
#if !defined(MADV_DONTDUMP) && !defined(MADV_WIPEONFORK)
  (void)start;
  (void)length;
#endif
}

}  // namespace tolvane
