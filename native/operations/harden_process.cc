#if defined(_WIN32)
#include <windows.h>
// windows.h first: the others use its types.
#include <aclapi.h>
#include <tlhelp32.h>

#include <atomic>
#else
#include <sys/resource.h>
#endif

#if defined(__APPLE__)
#include <sys/ptrace.h>
#include <sys/types.h>
#elif defined(__linux__)
#include <sys/prctl.h>
#endif

#include "operations/harden_process.h"

namespace tolvane {
namespace {

#if defined(_WIN32)

// KERNEL32's Error Reporting switch for this process, and the one of its
// documented flags used here. Declared here: MinGW-w64's werapi.h does not
// compile on its own.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);
constexpr DWORD kWerNoHeap = 0x1;  // WER_FAULT_REPORTING_FLAG_NOHEAP

// The rights over this process that no other process may be granted through
// its DACL: reading, writing or mapping its memory, starting a thread in it
// (how a debugger breaks in), and copying its handles. WRITE_DAC and
// WRITE_OWNER keep a process of the same user from putting a more generous
// DACL back first.
constexpr DWORD kDeniedProcessRights = PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION |
                                       PROCESS_CREATE_THREAD | PROCESS_DUP_HANDLE | WRITE_DAC |
                                       WRITE_OWNER;

// The same for each of its threads: reading or setting its registers
// (THREAD_GET_CONTEXT, THREAD_SET_CONTEXT, which QueueUserAPC also needs),
// suspending it, and loosening its DACL.
constexpr DWORD kDeniedThreadRights =
    THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_SUSPEND_RESUME | WRITE_DAC | WRITE_OWNER;

// Fills `entry` with an entry of `mode` for the well-known SID `kind`, held in
// `sid` (SECURITY_MAX_SID_SIZE bytes). Returns false if the SID is unknown.
bool access_entry(EXPLICIT_ACCESS_W& entry, WELL_KNOWN_SID_TYPE kind, BYTE* sid, ACCESS_MODE mode,
                  DWORD rights) {
#ifdef TOLVANE_TEST_HOOKS
  if (kind == WinCreatorOwnerRightsSid && testing_hooks::owner_rights_refused) return false;
#endif
  DWORD size = SECURITY_MAX_SID_SIZE;
  if (!CreateWellKnownSid(kind, nullptr, sid, &size)) return false;
  entry = {};
  entry.grfAccessPermissions = rights;
  entry.grfAccessMode = mode;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid);
  return true;
}

// `current` with an entry that denies `denied` to Everyone, ahead of the
// entries that grant access, and an OWNER RIGHTS entry that leaves the owner
// only READ_CONTROL in place of its implicit WRITE_DAC. Both entries, or
// none: the deny entry alone would leave the owner free to rewrite the DACL.
// Returns the new DACL (LocalFree it), or null if it cannot be made.
PACL tightened_dacl(PACL current, DWORD denied) {
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  BYTE owner_rights[SECURITY_MAX_SID_SIZE];
  EXPLICIT_ACCESS_W entries[2];
  if (!access_entry(entries[0], WinWorldSid, everyone, DENY_ACCESS, denied) ||
      !access_entry(entries[1], WinCreatorOwnerRightsSid, owner_rights, GRANT_ACCESS,
                    READ_CONTROL)) {
    return nullptr;
  }
  PACL updated = nullptr;
  if (SetEntriesInAclW(2, entries, current, &updated) != ERROR_SUCCESS) return nullptr;
  return updated;
}

// Gives the kernel object `handle` (opened with READ_CONTROL and WRITE_DAC,
// or a pseudo-handle) its DACL with both entries for `denied`. Returns true
// if the new DACL was set; otherwise the DACL is as it was.
bool tighten(HANDLE handle, DWORD denied) {
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      &current, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool set = false;
  if (PACL updated = tightened_dacl(current, denied)) {
    set = SetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          updated, nullptr) == ERROR_SUCCESS;
    LocalFree(updated);
  }
  LocalFree(descriptor);
  return set;
}

// The descriptor that every thread started after hardening is given as it
// starts (DllMain, below): the DACL the hardened calling thread has. It
// lives for the process, and is replaced, never freed, by a later call, so
// that a starting thread never reads a freed one.
std::atomic<PSECURITY_DESCRIPTOR> thread_descriptor{nullptr};

// Makes the descriptor for threads to come from the calling thread's DACL,
// which tighten() has set. Returns false if it cannot be read.
bool keep_thread_descriptor() {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR own = nullptr;
  if (GetSecurityInfo(GetCurrentThread(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, &dacl, nullptr, &own) != ERROR_SUCCESS) {
    return false;
  }
  // Converted to a self-relative copy: one block, which outlives `own`.
  DWORD size = 0;
  (void)MakeSelfRelativeSD(own, nullptr, &size);
  PSECURITY_DESCRIPTOR copy = size != 0 ? LocalAlloc(LMEM_FIXED, size) : nullptr;
  const bool made = copy != nullptr && MakeSelfRelativeSD(own, copy, &size);
  LocalFree(own);
  if (!made) {
    if (copy != nullptr) LocalFree(copy);
    return false;
  }
  (void)thread_descriptor.exchange(copy);  // an earlier one stays allocated, on purpose
  return true;
}

// Gives every other thread of this process the deny entry, each opened by
// id. A thread that cannot be opened for WRITE_DAC (already hardened, or
// gone) is left as it is. Returns the number of threads whose DACL was not
// set (1 if they cannot be listed).
unsigned tighten_other_threads() {
  unsigned missed = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
    HANDLE thread = OpenThread(READ_CONTROL | WRITE_DAC, FALSE, entry.th32ThreadID);
    if (thread == nullptr || !tighten(thread, kDeniedThreadRights)) ++missed;
    if (thread != nullptr) CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return missed;
}

// The anti-debugging request of Windows: the process's own DACL and each
// of its threads' gain both entries of tightened_dacl(), and threads started
// later get them as they start. OpenProcess and OpenThread with any of the
// denied rights are then refused to other processes of the same user (and
// to this one's own OpenProcess and OpenThread: a sampling profiler that
// opens its threads by id gets no handle); administrators holding
// SeDebugPrivilege are not bound by a DACL. This process's own
// pseudo-handles and the handles it already holds keep their rights.
//
// The token's default DACL is left as it is, though it would reach threads
// too: it is also the DACL of every event, pipe, section and child process
// made without one, and the denied bits mean other rights there
// (THREAD_SUSPEND_RESUME is a pipe's FILE_WRITE_DATA), so it would refuse
// Everyone, this process included, unrelated access to unrelated objects.
HardeningOutcome deny_debugger_attach() {
  HardeningOutcome outcome;
  outcome.process = tighten(GetCurrentProcess(), kDeniedProcessRights);
  // The descriptor for threads to come is kept before the others are
  // changed, so that a thread started meanwhile gets it one way or another.
  if (tighten(GetCurrentThread(), kDeniedThreadRights)) {
    outcome.new_threads = keep_thread_descriptor();
  } else {
    outcome.threads_missed = 1;
  }
  outcome.threads_missed += tighten_other_threads();
  return outcome;
}

// Windows keeps no core files; its crash dumps come from Windows Error
// Reporting. A fault that nothing handles ends the process without the
// error dialog, which would keep the process and its memory alive until
// someone closes it, and without handing it to Error Reporting's dialog
// (SEM_NOGPFAULTERRORBOX); a report that is made all the same (a fail-fast
// exit) leaves heap memory out. Both settings are the process's own and end
// with it: no system-wide exclusion is written to the registry.
void forbid_core_files() {
  (void)SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
                     SEM_NOOPENFILEERRORBOX);
  (void)WerSetFlags(kWerNoHeap);
}

#else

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

#endif

}  // namespace

#if defined(_WIN32)

HardeningOutcome harden_process_with_outcome() {
  const HardeningOutcome outcome = deny_debugger_attach();
  forbid_core_files();
  return outcome;
}

void harden_process() { (void)harden_process_with_outcome(); }

#else

void harden_process() {
  deny_debugger_attach();
  forbid_core_files();
}

#endif

}  // namespace tolvane

#if defined(_WIN32) && !defined(TOLVANE_TEST_HOOKS)
// Runs in each thread as it starts (DLL_THREAD_ATTACH, under the loader
// lock): after hardening, the thread takes the hardened threads' descriptor
// before its own code runs. SetKernelObjectSecurity on its own
// pseudo-handle loads nothing and takes no other lock. The C runtime's entry
// point calls this for every reason; only this one does anything.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_THREAD_ATTACH) {
    if (PSECURITY_DESCRIPTOR descriptor = tolvane::thread_descriptor.load()) {
      (void)SetKernelObjectSecurity(GetCurrentThread(), DACL_SECURITY_INFORMATION, descriptor);
    }
  }
  return TRUE;
}
#endif
