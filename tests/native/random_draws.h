// A test fixture that records every draw from the random source and can
// substitute bytes of its choice for what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <vector>

#include "platform/random.h"

namespace tolvane {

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

}  // namespace tolvane
