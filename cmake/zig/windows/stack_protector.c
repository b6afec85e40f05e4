/* The stack protector's runtime for Zig's x86_64-windows-gnu target, which
 * ships no libssp: the canary that -fstack-protector-strong compares at each
 * protected function's return, and what happens when it differs.
 *
 * The canary is drawn from the system's generator when the module is loaded,
 * before any of its functions can run on behalf of the host; a build that
 * could not draw keeps the fixed starting value, which still catches a
 * plain overrun. A differing canary ends the process at once: the stack can
 * no longer be trusted to unwind or to run handlers. */
#include <windows.h>
/* windows.h first: bcrypt.h uses its types. */
#include <bcrypt.h>
#include <stdint.h>

uintptr_t __stack_chk_guard = (uintptr_t)0x2b992ddfa23249d6ull;

void __stack_chk_fail(void) {
  TerminateProcess(GetCurrentProcess(), (UINT)STATUS_STACK_BUFFER_OVERRUN);
  __builtin_unreachable();
}

/* Not itself protected (no local array), so changing the canary under it is
 * harmless. */
__attribute__((constructor)) static void draw_stack_guard(void) {
  uintptr_t guard;
  if (BCryptGenRandom(NULL, (PUCHAR)&guard, sizeof guard, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0 &&
      guard != 0) {
    __stack_chk_guard = guard;
  }
}
