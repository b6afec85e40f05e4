// Version 4 UUIDs: version and variant bits fixed in one draw of 16 bytes,
// the rest random, in the 8-4-4-4-12 form.
#include "crypto/uuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "random_draws.h"

namespace tolvane {
namespace {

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
