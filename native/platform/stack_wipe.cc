#include "platform/stack_wipe.h"

#include "platform/wipe.h"

namespace tolvane {

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
bool stack_scrub_disabled = false;
}  // namespace testing_hooks
#endif

namespace {

// All sixteen SSE registers are caller-saved in the x86-64 System V ABI, so
// they may be cleared here; a signal delivered later would otherwise copy
// any round key held in one into a signal frame on the stack. The Windows
// x64 ABI makes xmm6 to xmm15 callee-saved: a function that used them for
// round keys has put the caller's values back before it returned, and
// clearing them here would only make the compiler spill them to the stack,
// so only xmm0 to xmm5 are cleared there.
void clear_vector_registers() {
#if defined(__x86_64__) && defined(__SSE2__) && defined(_WIN32)
  __asm__ __volatile__(
      "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
      "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5"
      :
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5");
#elif defined(__x86_64__) && defined(__SSE2__)
  __asm__ __volatile__(
      "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
      "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
      "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
      "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
      "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\t"
      "pxor %%xmm15, %%xmm15"
      :
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
        "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
#endif
}

}  // namespace

__attribute__((noinline)) void scrub_stack() {
#ifdef TOLVANE_TEST_HOOKS
  if (testing_hooks::stack_scrub_disabled) return;
#endif
  // secure_wipe lives in another translation unit and ends in a compiler
  // barrier, so these stores are made although the array is never read.
  unsigned char region[kStackScrubBytes];
  secure_wipe(region, sizeof region);
  clear_vector_registers();
}

}  // namespace tolvane
