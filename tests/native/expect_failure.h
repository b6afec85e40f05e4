// The one check of a failure's message: EXPECT_TRUE(failed_with(result,
// "message")) passes if `result` (any Result<T> or Status) failed with
// exactly that message. On a mismatch the caller's line is reported with what
// came instead: a success, or the other message.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "base/result.h"

namespace tolvane {

template <class T>
::testing::AssertionResult failed_with(const Result<T>& result, std::string_view message) {
  if (result.ok()) {
    return ::testing::AssertionFailure() << "succeeded; expected the failure \"" << message << '"';
  }
  if (result.error() != message) {
    return ::testing::AssertionFailure()
           << "failed with \"" << result.error() << "\"; expected \"" << message << '"';
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tolvane
