// Opens another process the way a debugger or memory reader would, and
// prints what Windows allowed (run by tests/windows/round-trip.js under
// wine, against the node.exe that runs it):
//
//   process_access PID
//
// Prints one line for the DACL and one per right that hardenProcess denies,
// and exits 0 (2 for a bad argument):
//   dacl <the process's DACL as SDDL, or "unreadable <error>">
//   vm_read granted | vm_read refused <error>
//   (the same for vm_write, vm_operation, create_thread, dup_handle,
//   write_dac, write_owner)
#include <windows.h>
// windows.h first: the others use its types.
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>

namespace {

void print_dacl(DWORD pid) {
  HANDLE process = OpenProcess(READ_CONTROL, FALSE, pid);
  if (process == nullptr) {
    std::printf("dacl unreadable %lu\n", GetLastError());
    return;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  const DWORD status = GetSecurityInfo(process, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, &dacl, nullptr, &descriptor);
  LPSTR text = nullptr;
  if (status != ERROR_SUCCESS) {
    std::printf("dacl unreadable %lu\n", status);
  } else if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
                 descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    std::printf("dacl unreadable %lu\n", GetLastError());
  } else {
    std::printf("dacl %s\n", text);
    LocalFree(text);
  }
  if (descriptor != nullptr) LocalFree(descriptor);
  CloseHandle(process);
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
  print_dacl(pid);
  print_access(pid, "vm_read", PROCESS_VM_READ);
  print_access(pid, "vm_write", PROCESS_VM_WRITE);
  print_access(pid, "vm_operation", PROCESS_VM_OPERATION);
  print_access(pid, "create_thread", PROCESS_CREATE_THREAD);
  print_access(pid, "dup_handle", PROCESS_DUP_HANDLE);
  print_access(pid, "write_dac", WRITE_DAC);
  print_access(pid, "write_owner", WRITE_OWNER);
  return 0;
}
