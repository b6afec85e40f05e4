// The random source: a request longer than one getentropy call allows is
// filled whole, and seen as one draw.
#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "random_draws.h"

namespace tolvane {
namespace {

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

}  // namespace
}  // namespace tolvane
