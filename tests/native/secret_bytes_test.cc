// SecretBytes: every allocation is wiped whole before it is freed, the range
// unlocked is the range locked, and buffers never share pages.
#include "secrets/secret_bytes.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "memory_log.h"
#include "secrets/secret_memory.h"
#if defined(__linux__)
#include "vm_flags.h"
#endif

namespace tolvane {
namespace {

// No byte of the pattern is zero in the first 165, so a wiped 32-byte buffer can't be mistaken for
// an untouched one. Index 1, for example, holds 0xA4.
void fill(uint8_t* start, size_t size) {
  for (size_t i = 0; i < size; ++i) start[i] = static_cast<uint8_t>(0xA5 ^ i);
}

TEST(SecretBytes, CopyLocksTheCopyThenWipesTheSource) {
  MemoryLog log;
  std::array<uint8_t, 32> local{};
  fill(local.data(), local.size());
  {
    const SecretBytes secret = SecretBytes::copy_of(local);
    // Read while the secret is still alive: the source must be cleared by the copy itself, not by
    // the destructor.
    EXPECT_TRUE(std::all_of(local.begin(), local.end(), [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret.data()[1], static_cast<uint8_t>(0xA5 ^ 1));
    ASSERT_EQ(log.locked.size(), 1u);
    EXPECT_EQ(log.locked[0], (Range{secret.data(), 32}));
    EXPECT_TRUE(log.unlocked.empty());
  }
  // The secret's scope has closed, so its destructor has run and the log now holds the unlock and
  // the free.
  ASSERT_EQ(log.unlocked.size(), 1u);
  EXPECT_EQ(log.unlocked[0], log.locked[0]);
  ASSERT_EQ(log.freed.size(), 1u);
  EXPECT_EQ(log.freed_dirty, 0u);
}

TEST(SecretBytes, AdoptedBufferIsWipedWholeSpareSpaceIncluded) {
  MemoryLog log;
  // An empty secret, a key-sized one and one longer than a 4096-byte page; with the 16 spare bytes
  // the buffers ask for 16, 48 and 5016.
  for (const size_t length : {size_t{0}, size_t{32}, size_t{5000}}) {
    SecretBuffer buffer(length + 16);
    // Fills up to the capacity, not the length, so a wipe that stopped at the secret's end would
    // leave dirty bytes for the log to count.
    fill(buffer.data(), buffer.capacity());
    // Taken before the move, since the buffer gives up its memory; the checks below also show that
    // adopting keeps the data at the same address.
    const uint8_t* start = buffer.data();
    { const SecretBytes secret = SecretBytes::adopt(std::move(buffer), length); }
    ASSERT_FALSE(log.unlocked.empty());
    // Only the secret's length is unlocked, without the spare space, and an empty secret still
    // logs a range of length 0.
    EXPECT_EQ(log.unlocked.back(), (Range{start, length})) << length;
    ASSERT_FALSE(log.freed.empty());
    EXPECT_EQ(log.freed.back().start, start);
    EXPECT_GE(log.freed.back().length, length + 16);
  }
  EXPECT_EQ(log.freed.size(), 3u);
  EXPECT_EQ(log.freed_dirty, 0u);
}

TEST(SecretBytes, UnlockedBufferIsWipedWithoutEverBeingLocked) {
  MemoryLog log;
  {
    // Never adopted into a SecretBytes, so nothing is locked, yet the buffer's own destructor must
    // still wipe.
    SecretBuffer buffer(33);
    fill(buffer.data(), buffer.capacity());
  }
  EXPECT_TRUE(log.locked.empty());
  EXPECT_TRUE(log.unlocked.empty());
  ASSERT_EQ(log.freed.size(), 1u);
  EXPECT_EQ(log.freed_dirty, 0u);
}

TEST(SecretBytes, MovesReleaseExactlyOnce) {
  MemoryLog log;
  std::array<uint8_t, 32> local{};
  fill(local.data(), local.size());
  {
    SecretBytes first = SecretBytes::copy_of(local);
    SecretBytes second = std::move(first);
    SecretBytes third = SecretBytes::copy_of(local);
    // Three objects but two allocations: this assignment frees one, and the scope's end frees the
    // one made for first, now held by third. The moved-from objects must add nothing to either
    // count.
    third = std::move(second);  // releases the third's own allocation now
    EXPECT_EQ(log.freed.size(), 1u);
  }
  EXPECT_EQ(log.freed.size(), 2u);
  EXPECT_EQ(log.unlocked.size(), 2u);
  EXPECT_EQ(log.freed_dirty, 0u);
}

TEST(SecretBytes, LiveBuffersNeverSharePages) {
  std::array<uint8_t, 32> local{};
  std::vector<SecretBytes> live;
  // All eight stay alive together, so their addresses differ; if each also starts on a page
  // boundary, no two can begin in the same page.
  for (int i = 0; i < 8; ++i) live.push_back(SecretBytes::copy_of(local));
  const size_t page = secret_pages_size(1);
  for (const SecretBytes& secret : live) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(secret.data()) % page, 0u);
  }
}

#if defined(__linux__)
TEST(SecretBytes, PagesStayOutOfDumpsAndAreZeroInAForkedChild) {
  if (!page_advice_is_visible()) GTEST_SKIP() << "this system does not show page advice";
  std::array<uint8_t, 32> local{};
  fill(local.data(), local.size());
  const SecretBytes secret = SecretBytes::copy_of(local);
  const std::set<std::string> flags = vm_flags_of(secret.data());
  // In the kernel's VmFlags, dd marks memory left out of core dumps and wf memory that a forked
  // child sees as zeros.
  EXPECT_TRUE(flags.count("dd"));
  EXPECT_TRUE(flags.count("wf"));
  // Its own mapping: the data just before and after it is not advised.
  const std::vector<uint8_t> neighbour(64);
  EXPECT_FALSE(vm_flags_of(neighbour.data()).count("wf"));

  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const bool zero =
        std::all_of(secret.data(), secret.data() + secret.size(), [](uint8_t b) { return b == 0; });
    // The child reports through its exit status, because a failed expectation there would be
    // recorded only in its own copy of memory. _exit also skips the exit handlers inherited from
    // the parent.
    _exit(zero && neighbour.size() == 64 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, so a child killed by a signal fails here
  // too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(secret.data()[1], static_cast<uint8_t>(0xA5 ^ 1));  // the parent keeps it
}
#endif

}  // namespace
}  // namespace tolvane
