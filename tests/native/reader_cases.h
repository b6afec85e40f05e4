// Tables of keystore texts and the reader's failure message for each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_failure.h"
#include "keystore/keystore.h"

namespace tolvane {

struct Case {
  std::string text;
  std::string message;
};

inline void expect_read_failures(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_TRUE(failed_with(keystore_from_json(c.text), c.message)) << "text: " << c.text;
  }
}

}  // namespace tolvane
