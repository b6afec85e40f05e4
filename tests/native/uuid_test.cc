#include "crypto/uuid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "crypto/random.h"

namespace tolvane {
namespace {

// Records the size of every draw and, when `substitute` is set, replaces the
// drawn bytes with copies of it.
struct DrawRecorder {
  static inline std::vector<size_t> sizes;
  static inline int substitute = -1;
  static void on_draw(std::span<uint8_t> filled) {
    sizes.push_back(filled.size());
    if (substitute >= 0) std::memset(filled.data(), substitute, filled.size());
  }
};

class RandomDraws : public ::testing::Test {
 protected:
  void SetUp() override {
    DrawRecorder::sizes.clear();
    DrawRecorder::substitute = -1;
    testing_hooks::on_random_draw = &DrawRecorder::on_draw;
  }
  void TearDown() override { testing_hooks::on_random_draw = nullptr; }
};

TEST_F(RandomDraws, LongRequestIsFilledCompletelyInOneDraw) {
  // Longer than getentropy's 256-byte limit; every chunk must be filled.
  std::vector<uint8_t> buffer(1000, 0);
  random_bytes(buffer);
  EXPECT_EQ(DrawRecorder::sizes, std::vector<size_t>{1000});
  for (size_t chunk = 0; chunk < buffer.size(); chunk += 250) {
    auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(chunk);
    EXPECT_TRUE(std::any_of(begin, begin + 250, [](uint8_t b) { return b != 0; })) << chunk;
  }
}

TEST_F(RandomDraws, UuidFixesVersionAndVariantOfOneDrawOf16) {
  DrawRecorder::substitute = 0xff;
  EXPECT_EQ(uuid_v4(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  DrawRecorder::substitute = 0x00;
  EXPECT_EQ(uuid_v4(), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(DrawRecorder::sizes, (std::vector<size_t>{16, 16}));
}

TEST_F(RandomDraws, UuidFormOverManyDraws) {
  std::set<std::string> seen;
  std::set<char> variants;
  for (int i = 0; i < 500; ++i) {
    std::string id = uuid_v4();
    ASSERT_EQ(id.size(), 36u);
    for (size_t j = 0; j < id.size(); ++j) {
      if (j == 8 || j == 13 || j == 18 || j == 23) {
        ASSERT_EQ(id[j], '-') << id;
      } else {
        ASSERT_TRUE(std::strchr("0123456789abcdef", id[j]) != nullptr) << id;
      }
    }
    ASSERT_EQ(id[14], '4') << id;
    ASSERT_TRUE(std::strchr("89ab", id[19]) != nullptr) << id;
    variants.insert(id[19]);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 500u);
  EXPECT_EQ(variants.size(), 4u);  // the two low variant bits stay random
}

}  // namespace
}  // namespace tolvane
