// Opens another process the way a debugger or memory reader would, and
// prints what Windows allowed (run by tests/windows/round-trip.js under
// wine, against the node.exe that runs it):
//
//   process_access PID
//
// Prints two lines and exits 0 (2 for a bad argument):
//   dacl <the process's DACL as SDDL, or "unreadable <error>">
//   vm_read granted | vm_read refused <error>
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

void print_vm_read(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) {
    std::printf("vm_read refused %lu\n", GetLastError());
    return;
  }
  std::printf("vm_read granted\n");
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
  print_vm_read(pid);
  return 0;
}
