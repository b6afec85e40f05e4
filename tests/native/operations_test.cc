// The operations' handling of secrets: every secret buffer of sealing, of a
// failing open and of a password change wiped, unlocked and freed, with the
// local key arrays zero before the next step begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "expect_failure.h"
#include "fixtures/native/keystore_documents.h"
#include "memory_log.h"
#include "operations/change_password.h"
#include "operations/unlocked_wallet.h"
#include "operations/v3_transfer.h"
#include "operations/wallet.h"
#include "platform/random.h"

namespace tolvane {
namespace {

const std::string kDigits = "1111111111111111111111111111111111111111111111111111111111111111";

// Records every random draw, from any thread, and, when `check_sources`,
// checks at each draw that the sources that SecretBytes::copy_of wiped so far
// still hold only zeros. Only a test whose sources all outlive its draws may
// check: a source may be a stack array of a frame that has since returned,
// and reading that would read whatever frame lives there now.
struct DrawLog {
  std::vector<size_t> sizes;
  bool sources_zero_at_each_draw = true;
  static inline DrawLog* current = nullptr;
  MemoryLog& memory;
  bool check_sources;

  explicit DrawLog(MemoryLog& m, bool check = false) : memory(m), check_sources(check) {
    current = this;
    testing_hooks::on_random_draw = [](std::span<uint8_t> filled) {
      // Under the memory log's lock: draws and allocations come from the
      // sealing key's thread too.
      const std::lock_guard<std::mutex> hold(current->memory.mutex);
      current->sizes.push_back(filled.size());
      if (!current->check_sources) return;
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
  DrawLog draws(memory, true);  // its two sources outlive every draw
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
  EXPECT_TRUE(failed_with(
      import_wallet(SecretText::copy_of(std::string(64, '0')), SecretText::copy_of("pw")),
      "invalid private key: signature error"));
  EXPECT_TRUE(draws.sizes.empty());
  EXPECT_TRUE(memory.balanced_and_clean());
}

TEST(Opening, FailingOpenReleasesTheDerivedKey) {
  const Result<std::string> document =
      import_wallet(SecretText::copy_of(kDigits), SecretText::copy_of("pw"));
  ASSERT_TRUE(document.ok()) << document.error();
  MemoryLog memory;
  EXPECT_TRUE(failed_with(
      decrypt_wallet(SecretText::copy_of(document.value()), SecretText::copy_of("not pw")),
      "decrypt failed: authentication failed"));
  EXPECT_EQ(memory.locked.size(), 1u);  // the derived key; no plaintext was produced
  EXPECT_TRUE(memory.balanced_and_clean());

  const Result<SecretText> right =
      decrypt_wallet(SecretText::copy_of(document.value()), SecretText::copy_of("pw"));
  ASSERT_TRUE(right.ok()) << right.error();
  EXPECT_EQ(right.value().view(), "0x" + kDigits);
  EXPECT_EQ(memory.locked.size(), 3u);  // + derived key and plaintext
  EXPECT_TRUE(memory.balanced_and_clean());
}

TEST(ChangePassword, SealsTheSameKeyAgainAndWipesEverySecret) {
  MemoryLog memory;
  DrawLog draws(memory);
  const Result<std::string> document =
      change_password(SecretText::copy_of(kSealedDocument), SecretText::copy_of(kSealedPassword),
                      SecretText::copy_of("new pw"));
  ASSERT_TRUE(document.ok()) << document.error();
  // Sealing's salt (on the sealing key's thread, while the document is
  // opened), then its nonce and id after the open; no key of its own.
  EXPECT_EQ(draws.sizes, (std::vector<size_t>{32, 12, 16}));
  // The old derived key, the key, the new derived key.
  EXPECT_EQ(memory.locked.size(), 3u);
  EXPECT_TRUE(memory.balanced_and_clean());

  const Result<SecretText> opened =
      decrypt_wallet(SecretText::copy_of(document.value()), SecretText::copy_of("new pw"));
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened.value().view(), std::string("0x") + kSealedKey);
}

// A document that cannot be read draws nothing; one that does not open has
// drawn only the new salt, which is dropped with the half-made sealing key.
TEST(ChangePassword, RefusedOpenDrawsOnlyTheDroppedSalt) {
  MemoryLog memory;
  DrawLog draws(memory);
  EXPECT_TRUE(failed_with(change_password(SecretText::copy_of("[]"), SecretText::copy_of("pw"),
                                          SecretText::copy_of("new pw")),
                          "invalid keystore json: invalid length 0, expected struct Keystore "
                          "with 4 elements at line 1 column 2"));
  EXPECT_TRUE(draws.sizes.empty());
  EXPECT_TRUE(
      failed_with(change_password(SecretText::copy_of(kSealedDocument),
                                  SecretText::copy_of("not pw"), SecretText::copy_of("new pw")),
                  "decrypt failed: authentication failed"));
  EXPECT_EQ(draws.sizes, (std::vector<size_t>{32}));
  EXPECT_TRUE(memory.balanced_and_clean());
}

// An export derives the v3 file's key while it opens the document: the
// salt on that thread, then the iv and id; every secret of both threads is
// wiped, and a refused open has drawn only the salt it drops.
TEST(ExportKeystoreV3, DerivesTheFileKeyWhileOpeningAndWipesEverySecret) {
  MemoryLog memory;
  DrawLog draws(memory);
  const Result<std::string> file =
      export_keystore_v3(SecretText::copy_of(kSealedDocument), SecretText::copy_of(kSealedPassword),
                         V3Kdf::kPbkdf2, SecretText::copy_of("out"));
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(draws.sizes, (std::vector<size_t>{32, 16, 16}));
  // The document's derived key, the key, the file's derived key.
  EXPECT_EQ(memory.locked.size(), 3u);
  EXPECT_TRUE(memory.balanced_and_clean());

  draws.sizes.clear();
  EXPECT_TRUE(failed_with(
      export_keystore_v3(SecretText::copy_of(kSealedDocument), SecretText::copy_of("not pw"),
                         V3Kdf::kPbkdf2, SecretText::copy_of("out")),
      "decrypt failed: authentication failed"));
  EXPECT_EQ(draws.sizes, (std::vector<size_t>{32}));
  EXPECT_TRUE(memory.balanced_and_clean());
}

}  // namespace
}  // namespace tolvane
