// The operations' handling of secrets: key-text trimming, and every secret
// buffer of sealing and of a failing open wiped, unlocked and freed, with the
// local key arrays zero before the next step begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto/random.h"
#include "memory_log.h"
#include "operations/key_text.h"
#include "operations/operations.h"

namespace tolvane {
namespace {

const std::string kDigits = "1111111111111111111111111111111111111111111111111111111111111111";

TEST(KeyText, TrimsExactlyTheWhiteSpaceCharacters) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const auto utf8 = [](char32_t c) {
    std::string out;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
  };
  for (const char32_t c : white) {
    const std::string space = utf8(c);
    EXPECT_EQ(trim_white_space(space + space + "ab" + space + "c" + space), "ab" + space + "c")
        << std::hex << static_cast<unsigned>(c);
  }
  for (const char32_t c : {char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x1F}, char32_t{0x180E}}) {
    const std::string kept = utf8(c);
    EXPECT_EQ(trim_white_space(kept + "ab" + kept), kept + "ab" + kept);
  }
  EXPECT_EQ(trim_white_space(" \u3000 "), "");
  EXPECT_EQ(trim_white_space(""), "");
}

TEST(KeyText, DecodesIntoOneLockedBufferAndWipesRejectedOnes) {
  MemoryLog log;
  {
    Result<SecretBytes> key = decode_private_key_text(" 0x" + kDigits + "\n");
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key.value().size(), 32u);
    EXPECT_EQ(key.value().data()[31], 0x11);
    EXPECT_EQ(log.locked.size(), 1u);
  }
  Result<SecretBytes> short_key = decode_private_key_text(kDigits.substr(2));
  ASSERT_FALSE(short_key.ok());
  EXPECT_EQ(short_key.error(), "invalid private key length: expected 32 bytes, got 31");
  EXPECT_EQ(log.locked.size(), 1u);  // the rejected buffer was never locked
  EXPECT_EQ(log.freed.size(), 2u);
  EXPECT_TRUE(log.balanced_and_clean());
}

// Records every random draw and checks, at each draw, that the sources that
// SecretBytes::copy_of wiped so far still hold only zeros.
struct DrawLog {
  std::vector<size_t> sizes;
  bool sources_zero_at_each_draw = true;
  static inline DrawLog* current = nullptr;
  MemoryLog& memory;

  explicit DrawLog(MemoryLog& m) : memory(m) {
    current = this;
    testing_hooks::on_random_draw = [](std::span<uint8_t> filled) {
      current->sizes.push_back(filled.size());
      for (const Range& source : current->memory.copied) {
        const auto* bytes = static_cast<const uint8_t*>(source.start);
        if (std::any_of(bytes, bytes + source.length, [](uint8_t b) { return b != 0; })) {
          current->sources_zero_at_each_draw = false;
        }
      }
    };
  }
  ~DrawLog() {
    testing_hooks::on_random_draw = nullptr;
    current = nullptr;
  }
};

TEST(Sealing, CreateWalletWipesEverySecretAndDrawsInOrder) {
  MemoryLog memory;
  DrawLog draws(memory);
  const Result<std::string> document = create_wallet(SecretText::copy_of("pw"));
  ASSERT_TRUE(document.ok()) << document.error();
  // Key, then salt, nonce and id. The key array is wiped before the salt is
  // drawn; the derived-key array before the nonce.
  EXPECT_EQ(draws.sizes, (std::vector<size_t>{32, 32, 12, 16}));
  EXPECT_EQ(memory.copied.size(), 2u);
  EXPECT_TRUE(draws.sources_zero_at_each_draw);
  EXPECT_EQ(memory.locked.size(), 2u);  // the key and the derived key
  EXPECT_TRUE(memory.balanced_and_clean());
}

TEST(Sealing, InvalidKeyFailsBeforeAnyDraw) {
  MemoryLog memory;
  DrawLog draws(memory);
  const Result<std::string> document =
      import_wallet(SecretText::copy_of(std::string(64, '0')), SecretText::copy_of("pw"));
  ASSERT_FALSE(document.ok());
  EXPECT_EQ(document.error(), "invalid private key: signature error");
  EXPECT_TRUE(draws.sizes.empty());
  EXPECT_TRUE(memory.balanced_and_clean());
}

TEST(Opening, FailingOpenReleasesTheDerivedKey) {
  const Result<std::string> document =
      import_wallet(SecretText::copy_of(kDigits), SecretText::copy_of("pw"));
  ASSERT_TRUE(document.ok()) << document.error();
  MemoryLog memory;
  const Result<SecretText> wrong =
      decrypt_wallet(SecretText::copy_of(document.value()), SecretText::copy_of("not pw"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "decrypt failed: authentication failed");
  EXPECT_EQ(memory.locked.size(), 1u);  // the derived key; no plaintext was produced
  EXPECT_TRUE(memory.balanced_and_clean());

  const Result<SecretText> right =
      decrypt_wallet(SecretText::copy_of(document.value()), SecretText::copy_of("pw"));
  ASSERT_TRUE(right.ok()) << right.error();
  EXPECT_EQ(right.value().view(), "0x" + kDigits);
  EXPECT_EQ(memory.locked.size(), 3u);  // + derived key and plaintext
  EXPECT_TRUE(memory.balanced_and_clean());
}

}  // namespace
}  // namespace tolvane
