/* The part of macOS's <sys/ptrace.h> the addon uses. Zig's macOS headers
 * leave this header out, while libSystem exports ptrace; the request number
 * and the signature are fixed in the system's ABI. Only the Zig macOS
 * builds see this directory. */
#ifndef TOLVANE_ZIG_SYS_PTRACE_H
#define TOLVANE_ZIG_SYS_PTRACE_H

#include <sys/cdefs.h>
#include <sys/types.h>

#define PT_DENY_ATTACH 31

__BEGIN_DECLS
int ptrace(int request, pid_t pid, caddr_t addr, int data);
__END_DECLS

#endif
