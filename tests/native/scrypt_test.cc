#include "crypto/scrypt.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crypto/hex.h"
#include "crypto/scrypt_memory.h"
#include "crypto/scrypt_page_in.h"
#include "crypto/scrypt_romix.h"
#include "hex_vector.h"
#include "reserved_space.h"
#if defined(__linux__)
#include "vm_flags.h"
#endif

namespace tolvane {
namespace {

// A core to force, or nullopt for the process's own choice.
using CoreParam = std::optional<ScryptCore>;

struct ParamsCase {
  unsigned log2_n;
  uint32_t r;
  uint32_t p;
  size_t dklen;
  bool valid;
};

TEST(ScryptParams, EachRuleHoldsAtItsBoundary) {
  const ParamsCase kCases[] = {
      {18, 8, 1, 32, true},  // the parameters of every document we write
      {0, 1, 1, 10, true},   // N = 1 is accepted
      {18, 8, 1, 9, false},
      {18, 8, 1, 10, true},
      {18, 8, 1, 64, true},
      {18, 8, 1, 65, false},
      {18, 0, 1, 32, false},
      {18, 8, 0, 32, false},
      {16, 1, 1, 32, false},  // log2 N must stay below 16 r
      {15, 1, 1, 32, true},
      {54, 4, 1, 32, true},   // 128 r N = 2^63
      {55, 4, 1, 32, false},  // 128 r N = 2^64
      {63, 8, 1, 32, false},
      {64, 8, 1, 32, false},
      {1, 1u << 15, (1u << 15) - 1, 32, true},  // r p just below 2^30
      {1, 1u << 15, 1u << 15, 32, false},
      {1, 0xFFFFFFFF, 0xFFFFFFFF, 32, false},  // r p near 2^64
  };
  for (const ParamsCase& c : kCases) {
    EXPECT_EQ(scrypt_params_valid(c.log2_n, c.r, c.p, c.dklen), c.valid)
        << "log2_n " << c.log2_n << " r " << c.r << " p " << c.p << " dklen " << c.dklen;
  }
}

TEST(ScryptLimits, CapsWorkingArrayMixingBufferAndWork) {
  const ParamsCase kCases[] = {
      {18, 8, 1, 0, true},  // 256 MiB
      {20, 8, 1, 0, true},  // 1 GiB exactly
      {21, 8, 1, 0, false},
      {19, 16, 1, 0, true},
      {19, 17, 1, 0, false},
      {0, 1, 1u << 17, 0, true},  // mixing buffer of 16 MiB exactly
      {0, 1, (1u << 17) + 1, 0, false},
      {18, 8, 32, 0, true},  // N r p = 2^26 exactly
      {18, 8, 33, 0, false},
      {30, 1, 1, 0, false},
      {23, 1, 8, 0, true},  // working array 1 GiB and work 2^26 together
      {23, 1, 9, 0, false},
      {7, 1u << 16, 1, 0, true},  // a large r at the array cap
      {7, (1u << 16) + 1, 1, 0, false},
      {26, 1, 1, 0, false},  // N at the work cap, array over
      {27, 1, 1, 0, false},
      // Products that would wrap to 0 in 64 bits.
      {26, 1u << 31, 1u << 26, 0, false},
      {63, 1, 1, 0, false},
      {0, 0xFFFFFFFF, 0xFFFFFFFF, 0, false},
      {26, 0xFFFFFFFF, 0xFFFFFFFF, 0, false},
  };
  for (const ParamsCase& c : kCases) {
    EXPECT_EQ(scrypt_within_limits(c.log2_n, c.r, c.p), c.valid)
        << "log2_n " << c.log2_n << " r " << c.r << " p " << c.p;
  }
}

TEST(ScryptOutput, RefusesEmptyAndTooLongOutputWithoutWriting) {
  const auto pw = as_bytes("pw");
  EXPECT_FALSE(scrypt(pw, pw, 1, 1, 1, std::span<uint8_t>()));
  // 2^37 bytes of address space that faults on any write.
  const size_t size = size_t{1} << 37;
  void* region = reserve_inaccessible(size);
  // Address space this large is refused under Valgrind; nothing to check then.
  if (region == nullptr) GTEST_SKIP() << "no room to reserve the address space";
  EXPECT_FALSE(scrypt(pw, pw, 1, 1, 1, std::span<uint8_t>(static_cast<uint8_t*>(region), size)));
  release_reserved(region, size);
}

#if defined(__linux__)
TEST(ScryptMemory, WorkingMemoryStaysOutOfDumpsAndForkedChildren) {
  if (!page_advice_is_visible()) GTEST_SKIP() << "this system does not show page advice";
  // Below and above the huge-page size: the two ways the region is mapped.
  for (const size_t size : {size_t{128} << 10, size_t{5} << 20}) {
    const std::optional<ScryptArray> array = scrypt_array_map(size);
    ASSERT_TRUE(array) << size;
    for (const size_t offset : {size_t{0}, size - 1}) {
      const std::set<std::string> flags = vm_flags_of(static_cast<uint8_t*>(array->base) + offset);
      EXPECT_TRUE(flags.count("dd")) << size;
      EXPECT_TRUE(flags.count("wf")) << size;
    }
    scrypt_array_unmap(*array);
  }
}

// The pages this process maps now, from /proc/self/statm.
size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Caps the address space at 64 MiB over what is mapped now, then exits 0 if
// the 256 MiB array of a sealing derivation is refused as a failure and a
// small derivation still works.
[[noreturn]] void derive_under_an_address_space_cap() {
  const auto pw = as_bytes("pw");
  const rlim_t limit = mapped_bytes() + (size_t{64} << 20);
  const rlimit cap{limit, limit};
  if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
  std::vector<uint8_t> out(32);
  const Status refused = scrypt(pw, pw, 18, 8, 1, out);
  if (refused || refused.error() != "scrypt failed: out of memory") _exit(1);
  _exit(scrypt(pw, pw, 10, 8, 1, out) ? 0 : 2);
}

// How many of the pages of `array` are resident.
size_t resident_pages(const ScryptArray& array) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> present((array.mapped_size + page - 1) / page);
  if (mincore(array.mapping, array.mapped_size, present.data()) != 0) return SIZE_MAX;
  return static_cast<size_t>(std::count_if(present.begin(), present.end(),
                                           [](unsigned char bit) { return (bit & 1) != 0; }));
}

// The thread that faults the array in beside a derivation brings in every
// page of it, and, told to stop, none after that.
TEST(ScryptMemory, FillFromTheEndBringsInEveryPageUnlessStopped) {
  if (std::getenv("TOLVANE_EMULATED") != nullptr) GTEST_SKIP() << "residency under an emulator";
  for (const bool stop_first : {true, false}) {
    const std::optional<ScryptArray> array = scrypt_array_map(size_t{8} << 20);
    ASSERT_TRUE(array);
    ASSERT_TRUE(scrypt_array_needs_fill(*array));
    const std::atomic<bool> stop{stop_first};
    std::atomic<size_t> pieces_left{scrypt_array_pieces(*array)};
    EXPECT_EQ(pieces_left.load(), 4u);
    const ArrayFill filled = scrypt_array_fill_from_end(*array, pieces_left, stop);
    const size_t pages = array->mapped_size / static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (stop_first) {
      EXPECT_EQ(filled, ArrayFill::kStopped);
      EXPECT_EQ(resident_pages(*array), 0u);
    } else {
      EXPECT_EQ(filled, ArrayFill::kFilled);
      EXPECT_EQ(resident_pages(*array), pages);
    }
    scrypt_array_unmap(*array);
  }
}

// Slow huge pages (as a hypervisor's are once it took them back) turn the
// part of the array that no one has taken yet to small pages, and only that
// part: with every piece slow, the two taken first keep their huge pages.
// Both fills: from the start on the derivation's thread, from the end beside.
// Shortly after an array was unmapped, slow pieces are chance and nothing
// turns.
TEST(ScryptMemory, SlowHugePagesTurnWhatIsLeftToSmallPages) {
  if (std::getenv("TOLVANE_EMULATED") != nullptr || !page_advice_is_visible()) {
    GTEST_SKIP() << "this system does not show page advice";
  }
  constexpr size_t kPiece = size_t{2} << 20;
  struct Case {
    int64_t after_unmap_ms;  // every case follows the unmapping of an array
    bool from_end;
    bool turns;
  };
  const Case kCases[] = {
      {0, false, true}, {0, true, true}, {60000, false, false}, {60000, true, false}};
  for (const Case& c : kCases) {
    const testing_hooks::SmallPageRule rule =
        testing_hooks::scrypt_array_small_page_rule({0, c.after_unmap_ms});
    const std::optional<ScryptArray> before = scrypt_array_map(kPiece);
    ASSERT_TRUE(before);
    scrypt_array_unmap(*before);
    const std::optional<ScryptArray> array = scrypt_array_map(8 * kPiece);
    ASSERT_TRUE(array);
    ASSERT_EQ(scrypt_array_pieces(*array), 8u);
    const std::atomic<bool> stop{false};
    std::atomic<size_t> pieces_left{8};
    EXPECT_EQ(c.from_end ? scrypt_array_fill_from_end(*array, pieces_left, stop)
                         : scrypt_array_fill(*array, nullptr),
              ArrayFill::kFilled);
    testing_hooks::scrypt_array_small_page_rule(rule);
    const auto* base = static_cast<const uint8_t*>(array->mapping);
    const auto taken = [&](size_t order) {  // the piece taken `order`th, from 0
      return base + (c.from_end ? 7 - order : order) * kPiece;
    };
    const char* rest = c.turns ? "nh" : "hg";
    EXPECT_TRUE(vm_flags_of(taken(0)).count("hg")) << c.from_end << c.turns;
    EXPECT_TRUE(vm_flags_of(taken(1) + kPiece - 1).count("hg")) << c.from_end << c.turns;
    EXPECT_TRUE(vm_flags_of(taken(2)).count(rest)) << c.from_end << c.turns;
    EXPECT_TRUE(vm_flags_of(taken(7) + kPiece - 1).count(rest)) << c.from_end << c.turns;
    EXPECT_EQ(resident_pages(*array),
              array->mapped_size / static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    scrypt_array_unmap(*array);
  }
}

TEST(ScryptMemory, ArrayThatCannotBeMappedFailsTheCallOnly) {
  // qemu-user reserves the guest's address space itself, so a limit set by the
  // guest does not bound the guest's mappings.
  if (std::getenv("TOLVANE_EMULATED") != nullptr)
    GTEST_SKIP() << "address-space limits under an emulator";
  EXPECT_EXIT(derive_under_an_address_space_cap(), testing::ExitedWithCode(0), "");
}
#endif

struct VectorCase {
  std::string password;
  std::string salt;
  unsigned log2_n;
  uint32_t r;
  uint32_t p;
  std::string expected_hex;  // its length sets the output length
};

// The RFC 7914 vectors, then shapes that stress other paths: N = 2, r = 1,
// several lanes, odd r, output lengths that end inside a PBKDF2 block, a
// non-ASCII password, and N = 1 (computed from the definition, since common
// implementations refuse it).
const VectorCase kVectors[] = {
    {"", "", 4, 1, 1,
     "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
     "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
    {"password", "NaCl", 10, 8, 16,
     "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
     "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
    {"pleaseletmein", "SodiumChloride", 14, 8, 1,
     "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
     "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887"},
    {"pw", "salt", 1, 1, 1,
     "a22ef056777184a8f40be275b0749299418e34463e09cfa1553dc200c17c06df"
     "5fbfbf2fb0e6bbf81c73282841772c1e6621eb21bd760c0fb3564731bd204c64"},
    {"pw", "salt", 1, 1, 3, "8a97c9b0b980eed67aac"},
    {"x", "", 3, 1, 3,
     "d4c452fdb9d65f3272d4b92a093f865e77de7cb4f174058ac590d6d91c251a27"
     "f6617980a0b8db5782a3b10b02b4c691f8992d03f2c2bb044089a9558c03df97"},
    {"p\xc3\xa9", "salt", 5, 3, 2,
     "9f71b9b7fe66850780f87f7b6e9a04097f57eccb4551e240a9fc80473486adfd"
     "7a"},
    {"correct horse battery staple", "salty", 10, 8, 1,
     "f1975c20f14d74c3f686fa2ffd2539032ac64ae517c165a7efaa709d1d4f09e9"
     "a947f5321f2c781fd2ec8087e5bca2ec071463d9d4d34bc285df427e9f9eddc0"
     "03defe49f5bb7393d027a58fa0b4026c481289b932252a07978b07f294dea4ae"
     "b5b42adc"},
    {"pw", "salt", 0, 1, 1,
     "2f812ad803d3025d861c2f466e0a0a13da663d68bdd62f73e0c19a5901dc4419"
     "17d78c2a3c3d98f931fbe25de9bc6a593bcbfc6f8b84f610bdb07de7cbb7a331"},
    {"", "", 0, 2, 3, "591007e8b69d04177702"},
};

std::string derive_hex(const VectorCase& c) {
  std::vector<uint8_t> out(c.expected_hex.size() / 2);
  EXPECT_TRUE(scrypt(as_bytes(c.password), as_bytes(c.salt), c.log2_n, c.r, c.p, out));
  return hex_string(out);
}

// Every known answer on every mixing core that this build and CPU can run.
class ScryptCoreTest : public testing::TestWithParam<CoreParam> {
 protected:
  void SetUp() override {
    if (!testing_hooks::scrypt_force_core(GetParam())) GTEST_SKIP() << "core not available here";
  }
  void TearDown() override { testing_hooks::scrypt_force_core(std::nullopt); }
};

TEST_P(ScryptCoreTest, MatchesKnownAnswers) {
  for (const VectorCase& c : kVectors) {
    EXPECT_EQ(derive_hex(c), c.expected_hex)
        << "log2_n " << c.log2_n << " r " << c.r << " p " << c.p << " password " << c.password;
  }
}

// The last RFC 7914 vector: 1 GiB of working array and a few seconds.
TEST_P(ScryptCoreTest, MatchesLargeKnownAnswer) {
  const VectorCase c = {"pleaseletmein",
                        "SodiumChloride",
                        20,
                        8,
                        1,
                        "2101cb9b6a511aaeaddbbe09cf70f881ec568d574a2ffd4dabe5ee9820adaa47"
                        "8e56fd8f4ba5d09ffa1c6d927c40f4c337304049e8a952fbcbf45c6fa77a41a4"};
  EXPECT_EQ(derive_hex(c), c.expected_hex);
}

// Records every fraction it is shown and stops after `stop_after` of them
// (never, when 0).
class RecordingMonitor final : public DerivationMonitor {
 public:
  explicit RecordingMonitor(size_t stop_after = 0) : stop_after_(stop_after) {}
  bool proceed(double fraction) noexcept override {
    seen.push_back(fraction);
    return stop_after_ == 0 || seen.size() < stop_after_;
  }
  std::vector<double> seen;

 private:
  size_t stop_after_;
};

// A watched derivation gives the same key and sees its work rise through
// [0, 1) across the lanes; a stop fails the call and writes no output.
TEST_P(ScryptCoreTest, MonitorSeesProgressAndCanStop) {
  const std::string pw = "password";
  const std::string salt = "NaCl";
  const auto bytes = [](const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  std::vector<uint8_t> plain(32), watched(32);
  ASSERT_TRUE(scrypt(bytes(pw), bytes(salt), 12, 8, 3, plain));
  RecordingMonitor monitor;
  ASSERT_TRUE(scrypt(bytes(pw), bytes(salt), 12, 8, 3, watched, &monitor));
  EXPECT_EQ(watched, plain);
  // 3 lanes of 2 * 4096 block mixes, asked every 1024 of them, after once
  // per 2 MiB piece where the 4 MiB array is faulted in ahead.
  ASSERT_GE(monitor.seen.size(), 3u * 8);
  ASSERT_LE(monitor.seen.size(), 3u * 8 + 2);
  for (size_t i = 1; i < monitor.seen.size(); ++i) {
    EXPECT_LT(monitor.seen[i - 1], monitor.seen[i]);
  }
  EXPECT_LT(monitor.seen.back(), 1.0);
  EXPECT_GT(monitor.seen.back(), 0.95);

  for (size_t stop_after : {1u, 10u}) {
    RecordingMonitor stopping(stop_after);
    std::vector<uint8_t> out(32, 0);
    const Status stopped = scrypt(bytes(pw), bytes(salt), 12, 8, 3, out, &stopping);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "scrypt failed: aborted");
    EXPECT_EQ(stopping.seen.size(), stop_after);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0));
  }
}

// The monitor is asked all through a derivation, however its work is split
// between N, r and p and the two PBKDF2 stages: a lane much shorter than the
// asking interval (2N = 16 steps of r = 1), and mixing buffers of 2 to 4 MiB,
// which the first PBKDF2 stage spends long on filling and the last one on
// hashing. The fractions seen rise with no gap wider than about two asking
// intervals of the work (2 * 2^14 of some 2^20 Salsa20/8 blocks).
TEST(ScryptMonitor, IsAskedThroughEveryStageAndLane) {
  struct Shape {
    unsigned log2_n;
    uint32_t r;
    uint32_t p;
  };
  const Shape kShapes[] = {{3, 1, 1u << 14}, {1, 1u << 11, 16}, {12, 8, 4}};
  const auto pw = as_bytes("pw");
  for (const Shape& shape : kShapes) {
    RecordingMonitor monitor;
    std::vector<uint8_t> out(32);
    ASSERT_TRUE(scrypt(pw, pw, shape.log2_n, shape.r, shape.p, out, &monitor));
    ASSERT_FALSE(monitor.seen.empty());
    double widest = monitor.seen.front();
    for (size_t i = 1; i < monitor.seen.size(); ++i) {
      EXPECT_LE(monitor.seen[i - 1], monitor.seen[i]);
      widest = std::max(widest, monitor.seen[i] - monitor.seen[i - 1]);
    }
    widest = std::max(widest, 1.0 - monitor.seen.back());
    EXPECT_LT(widest, 0.06) << "log2_n " << shape.log2_n << " r " << shape.r << " p " << shape.p
                            << ", asked " << monitor.seen.size() << " times";
  }
}

// Stops once `after` has passed since it was made, and counts the times it
// was asked.
class StopwatchMonitor final : public DerivationMonitor {
 public:
  explicit StopwatchMonitor(std::chrono::milliseconds after)
      : start_(std::chrono::steady_clock::now()), after_(after) {}
  bool proceed(double /*fraction*/) noexcept override {
    ++asked;
    return std::chrono::steady_clock::now() - start_ < after_;
  }
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_);
  }
  size_t asked = 0;

 private:
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds after_;
};

// At each corner of the resource caps, a derivation told to stop at 50 ms
// stops within 20 ms of that, having been asked along the way: a tiny N
// with the most lanes, a block of 16 MiB, 1 GiB of working array by N, by r
// and by all three caps at once. A busy machine can hold the thread back
// for longer now and then, so the best of five tries counts.
TEST(ScryptMonitor, StopsPromptlyAtTheCornersOfTheCaps) {
  struct Corner {
    unsigned log2_n;
    uint32_t r;
    uint32_t p;
  };
  const Corner kCorners[] = {{9, 1, 1u << 17}, {1, 1, 1u << 17}, {1, 1u << 17, 1}, {7, 1u << 16, 1},
                             {9, 1u << 14, 8}, {20, 8, 1},       {23, 1, 8}};
  const auto pw = as_bytes("pw");
  for (const Corner& c : kCorners) {
    ASSERT_TRUE(scrypt_within_limits(c.log2_n, c.r, c.p));
    int64_t best = INT64_MAX;
    for (int attempt = 0; attempt < 5 && best > 70; ++attempt) {
      StopwatchMonitor monitor(std::chrono::milliseconds(50));
      std::vector<uint8_t> out(32);
      const Status stopped = scrypt(pw, pw, c.log2_n, c.r, c.p, out, &monitor);
      ASSERT_FALSE(stopped);
      EXPECT_EQ(stopped.error(), "scrypt failed: aborted");
      EXPECT_GT(monitor.asked, 1u) << "log2_n " << c.log2_n << " r " << c.r << " p " << c.p;
      best = std::min<int64_t>(best, monitor.elapsed().count());
    }
    EXPECT_LE(best, 70) << "log2_n " << c.log2_n << " r " << c.r << " p " << c.p;
  }
}

#if defined(__linux__)
// Started, the page-in threads hold the array with the derivation and the
// last holder unmaps it, so a release right away never waits and still
// leaves nothing mapped; refused, nothing is taken over and the array stays
// the caller's.
TEST(ScryptPageIn, TheLastHolderUnmapsTheArrayAndARefusalTakesNothing) {
  if (std::getenv("TOLVANE_EMULATED") != nullptr) GTEST_SKIP() << "residency under an emulator";
  const auto mapped = [](const ScryptArray& array) {
    unsigned char present = 0;
    return mincore(array.mapping, 1, &present) == 0;
  };
  for (const bool refuse : {false, true}) {
    const std::optional<ScryptArray> array = scrypt_array_map(size_t{64} << 20);
    ASSERT_TRUE(array);
    testing_hooks::scrypt_page_in_refuse_threads(refuse);
    ArrayPageIn page_in;
    const bool started = page_in.start(*array);
    testing_hooks::scrypt_page_in_refuse_threads(false);
    EXPECT_EQ(started, !refuse);
    page_in.release();
    if (refuse) {
      EXPECT_TRUE(mapped(*array));
      scrypt_array_unmap(*array);
      continue;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mapped(*array) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(mapped(*array));
  }
}
#endif

// Where no thread can be had to fault the array in beside the derivation,
// the derivation does it first, as a stage of the progress: the same key
// either way, fractions that rise, and a question for each piece faulted in
// here (8 pieces of 2 MiB for the 16 MiB array).
TEST(ScryptPageIn, SameKeyAndRisingProgressWithAndWithoutAThread) {
  const VectorCase& c = kVectors[2];  // N = 2^14, r = 8: 16 MiB of array
  size_t asked[2] = {};
  for (const bool refuse : {false, true}) {
    testing_hooks::scrypt_page_in_refuse_threads(refuse);
    RecordingMonitor monitor;
    std::vector<uint8_t> out(c.expected_hex.size() / 2);
    EXPECT_TRUE(scrypt(as_bytes(c.password), as_bytes(c.salt), c.log2_n, c.r, c.p, out, &monitor));
    testing_hooks::scrypt_page_in_refuse_threads(false);
    EXPECT_EQ(hex_string(out), c.expected_hex) << "threads refused: " << refuse;
    ASSERT_FALSE(monitor.seen.empty());
    for (size_t i = 1; i < monitor.seen.size(); ++i) {
      EXPECT_LT(monitor.seen[i - 1], monitor.seen[i]);
    }
    EXPECT_LT(monitor.seen.back(), 1.0);
    asked[refuse] = monitor.seen.size();
  }
#if defined(__linux__)
  if (std::getenv("TOLVANE_EMULATED") == nullptr) {
    EXPECT_GE(asked[1], asked[0] + 8);
  }
#endif
}

// A stage of a two-derivation task maps its fractions into its half.
TEST(DerivationStage, MapsIntoItsShareAndPassesTheAnswerOn) {
  RecordingMonitor whole(2);
  DerivationStage second(&whole, 1, 2);
  EXPECT_TRUE(second.proceed(0.5));
  EXPECT_FALSE(second.proceed(0.0));
  EXPECT_EQ(whole.seen, (std::vector<double>{0.75, 0.5}));
  DerivationStage unwatched(nullptr, 0, 2);
  EXPECT_TRUE(unwatched.proceed(0.5));
}

#if defined(TOLVANE_SCRYPT_HAVE_SCALAR)
// The scalar core has two builds, and a CPU with BMI2 only ever runs the
// generated assembly: the C++ build is held to the portable core here, block
// for block, with the assembly beside it where the CPU has BMI2. The shapes
// cover one pair of Salsa20/8 calls per BlockMix (r = 1), odd r, and r = 8.
TEST(ScryptScalarBuilds, MatchThePortableCoreBlockForBlock) {
  struct Shape {
    unsigned log2_n;
    uint32_t r;
  };
  std::vector<RomixFunction> builds = {scrypt_romix_scalar};
  if (scrypt_core_function(ScryptCore::kScalar) == scrypt_romix_scalar_bmi2) {
    builds.push_back(scrypt_romix_scalar_bmi2);
  }
  for (const Shape shape : {Shape{0, 1}, Shape{1, 1}, Shape{4, 3}, Shape{6, 2}, Shape{9, 8}}) {
    const size_t block_bytes = 128 * size_t{shape.r};
    std::vector<uint8_t> input(block_bytes);
    for (size_t k = 0; k < block_bytes; ++k) input[k] = static_cast<uint8_t>(k * 131 + shape.r);
    const auto run = [&](RomixFunction romix) {
      std::vector<uint8_t> block = input;
      // 64-byte aligned, as the cores require: vectors of 16 words.
      std::vector<uint32_t> v((32 * size_t{shape.r} << shape.log2_n) + 16);
      std::vector<uint32_t> scratch(64 * size_t{shape.r} + 16);
      const auto align = [](std::vector<uint32_t>& words) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(words.data());
        return reinterpret_cast<uint32_t*>((at + 63) & ~uintptr_t{63});
      };
      const RomixWatch unwatched{nullptr, 0, 1, 0};
      EXPECT_TRUE(romix(block.data(), shape.r, shape.log2_n, align(v), align(scratch), unwatched));
      return hex_string(block);
    };
    const std::string expected = run(scrypt_romix_portable);
    for (RomixFunction build : builds) {
      EXPECT_EQ(run(build), expected) << "log2_n " << shape.log2_n << " r " << shape.r
                                      << (build == scrypt_romix_scalar ? " C++" : " assembly");
    }
  }
}
#endif

std::string core_name(const testing::TestParamInfo<CoreParam>& info) {
  return info.param ? scrypt_core_name(*info.param) : "auto";
}

INSTANTIATE_TEST_SUITE_P(AllCores, ScryptCoreTest,
                         testing::Values(CoreParam(), ScryptCore::kPortable, ScryptCore::kSse2,
                                         ScryptCore::kAvx512, ScryptCore::kScalar),
                         core_name);

}  // namespace
}  // namespace tolvane
