// Hardening the hosting process against the ways its memory leaves it.
#pragma once

namespace tolvane {

// Asks the OS to refuse debuggers and sets the core-file limit to 0/0.
// Never fails.
void harden_process();

}  // namespace tolvane
