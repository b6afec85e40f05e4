#include <sys/resource.h>

#if defined(__APPLE__)
#include <sys/ptrace.h>
#include <sys/types.h>
#elif defined(__linux__)
#include <sys/prctl.h>
#endif

#include "operations/operations.h"

namespace tolvane {
namespace {

// The one anti-debugging request of each platform. Its outcome is ignored:
// hardening goes on to the core-file limit whatever it returns.
void deny_debugger_attach() {
#if defined(__APPLE__)
  (void)ptrace(PT_DENY_ATTACH, 0, nullptr, 0);
#elif defined(__linux__)
  // Not dumpable: no ptrace attach by unprivileged peers, no core dump.
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

// Soft and hard limit 0: without privilege the process can never raise it
// again, and children inherit it.
void forbid_core_files() {
  struct rlimit none = {0, 0};
  (void)setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

void harden_process() {
  deny_debugger_attach();
  forbid_core_files();
}

}  // namespace tolvane
