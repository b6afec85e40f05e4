#if defined(_WIN32)
#include <windows.h>
// windows.h first: the others use its types.
#include <aclapi.h>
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

// Fills `entry` with an entry of `mode` for the well-known SID `kind`, held in
// `sid` (SECURITY_MAX_SID_SIZE bytes). Returns false if the SID is unknown.
bool access_entry(EXPLICIT_ACCESS_W& entry, WELL_KNOWN_SID_TYPE kind, BYTE* sid, ACCESS_MODE mode,
                  DWORD rights) {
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

// The anti-debugging request of Windows: the process's own DACL gains an
// entry that denies kDeniedProcessRights to Everyone, ahead of the entries
// that grant the user, SYSTEM and the logon session their rights, and an
// OWNER RIGHTS entry that leaves the owner only READ_CONTROL in place of its
// implicit WRITE_DAC. OpenProcess with any of those rights is then refused
// to other processes of the same user; administrators holding
// SeDebugPrivilege are not bound by a DACL. This process's own pseudo-handle
// keeps every right. Each failure leaves the DACL as it was.
void deny_debugger_attach() {
  HANDLE self = GetCurrentProcess();
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(self, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  BYTE owner_rights[SECURITY_MAX_SID_SIZE];
  EXPLICIT_ACCESS_W entries[2];
  ULONG count = 0;
  if (access_entry(entries[count], WinWorldSid, everyone, DENY_ACCESS, kDeniedProcessRights)) {
    ++count;
    if (access_entry(entries[count], WinCreatorOwnerRightsSid, owner_rights, GRANT_ACCESS,
                     READ_CONTROL)) {
      ++count;
    }
    PACL updated = nullptr;
    if (SetEntriesInAclW(count, entries, current, &updated) == ERROR_SUCCESS) {
      (void)SetSecurityInfo(self, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            updated, nullptr);
      LocalFree(updated);
    }
  }
  LocalFree(descriptor);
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

void harden_process() {
  deny_debugger_attach();
  forbid_core_files();
}

}  // namespace tolvane
