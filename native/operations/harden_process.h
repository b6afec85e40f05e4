// Hardening the hosting process against the ways its memory leaves it.
#pragma once

namespace tolvane {

// Asks the OS to refuse debuggers and sets the core-file limit to 0/0.
// Never fails.
void harden_process();

#if defined(_WIN32)

// What harden_process did on Windows, where each of its steps may be
// refused and the outcome is not otherwise visible: harden_process ignores
// it, as it never fails; tests read it.
struct HardeningOutcome {
  // The process's DACL was given both entries (the deny entry and OWNER
  // RIGHTS); when false, it is as it was.
  bool process = false;
  // Threads started from now on are given the hardened threads' DACL.
  bool new_threads = false;
  // Existing threads whose DACL was left as it was (each has both entries
  // or neither).
  unsigned threads_missed = 0;
};

// harden_process, returning what it did.
HardeningOutcome harden_process_with_outcome();

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
// While true, the OWNER RIGHTS entry cannot be made, as on a system that
// does not know the SID: nothing is then changed.
inline bool owner_rights_refused = false;
}  // namespace testing_hooks
#endif

#endif

}  // namespace tolvane
