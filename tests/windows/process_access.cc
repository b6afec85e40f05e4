// Opens another process the way a debugger or memory reader would, and
// prints what Windows allowed (run by tests/windows/round-trip.js under
// wine, against the node.exe that runs it):
//
//   process_access PID
//
// Prints one line for the DACL and one per right that hardenProcess denies,
// then the same for each of the process's threads, and exits 0 (2 for a bad
// argument):
//   dacl <the process's DACL as SDDL, or "unreadable <error>">
//   vm_read granted | vm_read refused <error>
//   (the same for vm_write, vm_operation, create_thread, dup_handle,
//   write_dac, write_owner)
//   thread <id> dacl <its DACL as SDDL, or "unreadable <error>">
//   thread <id> get_context granted | thread <id> get_context refused <error>
//   (the same for set_context, which QueueUserAPC needs, and suspend_resume)
#include <windows.h>
// windows.h first: the others use its types.
#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Prints `prefix` "dacl" and the DACL of the object `object` (opened with
// READ_CONTROL, or null with the error in GetLastError), and closes it.
void print_dacl(const char* prefix, HANDLE object) {
  if (object == nullptr) {
    std::printf("%sdacl unreadable %lu\n", prefix, GetLastError());
    return;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  const DWORD status = GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, &dacl, nullptr, &descriptor);
  LPSTR text = nullptr;
  if (status != ERROR_SUCCESS) {
    std::printf("%sdacl unreadable %lu\n", prefix, status);
  } else if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
                 descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    std::printf("%sdacl unreadable %lu\n", prefix, GetLastError());
  } else {
    std::printf("%sdacl %s\n", prefix, text);
    LocalFree(text);
  }
  if (descriptor != nullptr) LocalFree(descriptor);
  CloseHandle(object);
}

// Opens thread `id` with `right` alone and prints what happened.
void print_thread_access(DWORD id, const char* name, DWORD right) {
  HANDLE thread = OpenThread(right, FALSE, id);
  if (thread == nullptr) {
    std::printf("thread %lu %s refused %lu\n", id, name, GetLastError());
    return;
  }
  std::printf("thread %lu %s granted\n", id, name);
  CloseHandle(thread);
}

// The DACL of each thread of process `pid`, and what opening it allows.
void print_threads(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    const DWORD id = entry.th32ThreadID;
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "thread %lu ", id);
    print_dacl(prefix, OpenThread(READ_CONTROL, FALSE, id));
    print_thread_access(id, "get_context", THREAD_GET_CONTEXT);
    print_thread_access(id, "set_context", THREAD_SET_CONTEXT);
    print_thread_access(id, "suspend_resume", THREAD_SUSPEND_RESUME);
  }
  CloseHandle(snapshot);
}

// Opens the process with `right` alone and prints what happened.
void print_access(DWORD pid, const char* name, DWORD right) {
  HANDLE process = OpenProcess(right, FALSE, pid);
  if (process == nullptr) {
    std::printf("%s refused %lu\n", name, GetLastError());
    return;
  }
  std::printf("%s granted\n", name);
  CloseHandle(process);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: process_access PID\n");
    return 2;
  }
  const DWORD pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  print_dacl("", OpenProcess(READ_CONTROL, FALSE, pid));
  print_access(pid, "vm_read", PROCESS_VM_READ);
  print_access(pid, "vm_write", PROCESS_VM_WRITE);
  print_access(pid, "vm_operation", PROCESS_VM_OPERATION);
  print_access(pid, "create_thread", PROCESS_CREATE_THREAD);
  print_access(pid, "dup_handle", PROCESS_DUP_HANDLE);
  print_access(pid, "write_dac", WRITE_DAC);
  print_access(pid, "write_owner", WRITE_OWNER);
  print_threads(pid);
  return 0;
}
