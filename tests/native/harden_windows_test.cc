// hardenProcess on Windows: the process and each of its threads get both
// entries (the deny entry and OWNER RIGHTS) or neither, and the outcome says
// which. Built for Windows only (cmake/tests.cmake); each test hardens the
// process that runs it, which ends with it.
#include <windows.h>
// windows.h first: the others use its types.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <thread>

#include "operations/harden_process.h"

namespace tolvane {
namespace {

// The DACL of the kernel object `handle` as SDDL, or "" if unreadable.
std::string dacl_of(HANDLE handle) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  LPSTR text = nullptr;
  std::string sddl;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    sddl = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

// Everyone denied the process's and the threads' rights (SDDL's letters for
// the bits), then OWNER RIGHTS left READ_CONTROL.
constexpr char kProcessEntries[] = "D:(D;;DCSWRPWPDTWDWO;;;WD)(A;;RC;;;OW)";
constexpr char kThreadEntries[] = "D:(D;;DCSWRPWDWO;;;WD)(A;;RC;;;OW)";

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(HardenWindows, BothEntriesOrNeitherOnTheProcessAndEveryThread) {
  // Another thread, alive across both calls.
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    SetEvent(started);
    WaitForSingleObject(finish, INFINITE);
  });
  WaitForSingleObject(started, INFINITE);
  HANDLE other_handle = OpenThread(READ_CONTROL, FALSE, GetThreadId(other.native_handle()));
  ASSERT_NE(other_handle, nullptr);

  const std::string process_before = dacl_of(GetCurrentProcess());
  const std::string thread_before = dacl_of(GetCurrentThread());
  const std::string other_before = dacl_of(other_handle);
  ASSERT_FALSE(process_before.empty());

  // Without the OWNER RIGHTS entry, nothing changes, and the outcome says so.
  testing_hooks::owner_rights_refused = true;
  const HardeningOutcome refused = harden_process_with_outcome();
  testing_hooks::owner_rights_refused = false;
  EXPECT_FALSE(refused.process);
  EXPECT_FALSE(refused.new_threads);
  EXPECT_GE(refused.threads_missed, 2u);
  EXPECT_EQ(dacl_of(GetCurrentProcess()), process_before);
  EXPECT_EQ(dacl_of(GetCurrentThread()), thread_before);
  EXPECT_EQ(dacl_of(other_handle), other_before);

  const HardeningOutcome done = harden_process_with_outcome();
  EXPECT_TRUE(done.process);
  EXPECT_TRUE(done.new_threads);
  EXPECT_EQ(done.threads_missed, 0u);
  EXPECT_TRUE(starts_with(dacl_of(GetCurrentProcess()), kProcessEntries))
      << dacl_of(GetCurrentProcess());
  EXPECT_TRUE(starts_with(dacl_of(GetCurrentThread()), kThreadEntries))
      << dacl_of(GetCurrentThread());
  EXPECT_TRUE(starts_with(dacl_of(other_handle), kThreadEntries)) << dacl_of(other_handle);

  SetEvent(finish);
  other.join();
  CloseHandle(other_handle);
  CloseHandle(started);
  CloseHandle(finish);
}

}  // namespace
}  // namespace tolvane
