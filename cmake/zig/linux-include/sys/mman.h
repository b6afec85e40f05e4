/* Zig 0.11's glibc headers predate MADV_POPULATE_WRITE (glibc 2.35), which
 * the scrypt working array uses to fault its pages in ahead of the first
 * ROMix phase. Its value is part of the Linux system-call ABI; kernels before
 * 5.14 refuse it at run time, which the code handles. Only the Zig Linux
 * builds see this directory. */
#include_next <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
