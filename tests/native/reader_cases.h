// Tables of keystore texts and the reader's outcome for each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "keystore/keystore.h"

namespace tolvane {

// The reader's message for `text`, or "ok".
inline std::string outcome(std::string_view text) {
  const Result<Keystore> read = keystore_from_json(text);
  return read ? "ok" : read.error();
}

struct Case {
  std::string text;
  std::string message;
};

inline void expect_outcomes(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.message) << "text: " << c.text;
}

// A complete document of 176 bytes with one-letter texts and small numbers.
inline const std::string kSmallDocument =
    R"({"version":3,"id":"i","address":"a","crypto":{"cipher":"c","ciphertext":"x",)"
    R"("cipherparams":{"iv":"v","tag":"t"},"kdf":"k","kdfparams":{"n":1,"r":2,"p":3,)"
    R"("dklen":4,"salt":"s"}}})";

}  // namespace tolvane
