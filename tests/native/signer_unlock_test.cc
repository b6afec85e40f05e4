// Unlocking a document for signing (operations/unlocked_wallet.h): the key and the
// address it gives, the address check, and signatures in their text form;
// every secret buffer of an unlock, a refused one included, wiped and
// unlocked once released.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "crypto/hex.h"
#include "crypto/personal_message.h"
#include "expect_failure.h"
#include "fixtures/native/keystore_documents.h"
#include "hex_vector.h"
#include "keystore/keystore.h"
#include "memory_log.h"
#include "operations/unlocked_wallet.h"
#include "platform/stack_wipe.h"
#include "stack_probe.h"

namespace tolvane {
namespace {

// The address of kSealedKey.
const char kAddress[] = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";

// kSealedDocument (whose address is "0x") with `address` in its place.
std::string sealed_with_address(const std::string& address) {
  Result<Keystore> record = keystore_from_json(kSealedDocument);
  EXPECT_TRUE(record.ok());
  record.value().address = address;
  return keystore_to_json(record.value());
}

Result<UnlockedWallet> unlock(const std::string& document) {
  return unlock_wallet(SecretText::copy_of(document), SecretText::copy_of(kSealedPassword));
}

TEST(Unlocking, GivesTheKeyTheAddressAsStoredAndThePublicKeyAndWipesTheKeyOnRelease) {
  MemoryLog memory;
  {
    // Checksum casing passes, and comes back as it was stored.
    const std::string checksummed = "0x2C7536E3605d9c16a7a3D7b1898e529396a65c23";
    Result<UnlockedWallet> wallet = unlock(sealed_with_address(checksummed));
    ASSERT_TRUE(wallet.ok()) << wallet.error();
    EXPECT_EQ(hex_string(wallet.value().key.bytes()), kSealedKey);
    EXPECT_EQ(wallet.value().address, checksummed);
    // kSealedKey's public key, from @noble/curves.
    EXPECT_EQ(hex_string(wallet.value().public_key),
              "044e3b81af9c2234cad09d679ce6035ed1392347ce64ce405f5dcd36228a25de6e"
              "47fd35c4215d1edf53e6f83de344615ce719bdb0fd878f6ed76f06dd277956de");
    EXPECT_EQ(memory.locked.size(), 2u);  // the derived key, then the key
    EXPECT_EQ(memory.unlocked.size(), 1u);
  }
  EXPECT_TRUE(memory.balanced_and_clean());
}

TEST(Unlocking, RefusesAnAddressThatIsNotTheKeysAndWipesTheKey) {
  const std::string upper_prefix = std::string("0X") + (kAddress + 2);
  const std::string other = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c24";
  for (const std::string& address : {std::string("0x"), std::string(kAddress + 2), upper_prefix,
                                     other, std::string(kAddress) + "0"}) {
    SCOPED_TRACE(address);
    MemoryLog memory;
    EXPECT_TRUE(failed_with(unlock(sealed_with_address(address)),
                            "address mismatch: the document's address is not its key's"));
    EXPECT_EQ(memory.locked.size(), 2u);  // the key was opened, and then released
    EXPECT_TRUE(memory.balanced_and_clean());
  }
}

TEST(Unlocking, RefusesWhatDecryptWalletRefusesWithItsMessages) {
  EXPECT_TRUE(failed_with(unlock("{"),
                          "invalid keystore json: EOF while parsing an object at line 1 column 1"));
  EXPECT_TRUE(failed_with(
      unlock_wallet(SecretText::copy_of(sealed_with_address(kAddress)), SecretText::copy_of("no")),
      "decrypt failed: authentication failed"));
}

// Signatures of kSealedKey from @noble/curves (RFC 6979, low s), in the text
// form: "0x", r, s, and v = 27 + the recovery id.
TEST(Signing, WritesRSAndVAsText) {
  Result<UnlockedWallet> wallet = unlock(sealed_with_address(kAddress));
  ASSERT_TRUE(wallet.ok()) << wallet.error();
  const std::array<uint8_t, 32> zeros{};
  std::array<uint8_t, 32> ones;
  ones.fill(0xff);
  const Result<std::string> v27 = sign_digest(wallet.value(), zeros);
  const Result<std::string> v28 = sign_digest(wallet.value(), ones);
  ASSERT_TRUE(v27.ok() && v28.ok());
  EXPECT_EQ(v27.value(),
            "0xb4d8aa580d8befeda7a73aed101e34ff8385da94fd4c2dfbadb11f3ef62edcd3"
            "6c5263eba18b60349b39a96bfba0ebc57ae5ca0676e3a5c4b37dd6d92080f8cc1b");
  EXPECT_EQ(v28.value(),
            "0x671d9fac32d18910201328fda28de54b3e77f1be8980f788639722ab883cb51e"
            "40c1ecd5d7e49055c7c70c996205d1c7f47ab531972274ccc40c5e31e23852521c");
  EXPECT_EQ(v27.value().size(), kSignatureTextLength);

  // A message is signed under its personal-message digest.
  std::array<uint8_t, 32> digest{};
  personal_message_digest(as_bytes("hello"), digest.data());
  const Result<std::string> message = sign_message(wallet.value(), as_bytes("hello"));
  ASSERT_TRUE(message.ok());
  EXPECT_EQ(message.value(), sign_digest(wallet.value(), digest).value());
}

// The boundary scrubs kStackScrubBytes below itself after unlocking and after
// signing: the deepest either goes must lie inside that.
TEST(Unlocking, UnlockingAndSigningFitTheScrubbedDepth) {
  if (!stack_probe_meaningful()) GTEST_SKIP() << "the stack cannot be probed in this build";
  const std::string document = sealed_with_address(kAddress);
  std::optional<UnlockedWallet> wallet;
  testing_hooks::stack_scrub_disabled = true;
  const StackAfter unlocking = stack_after([&] {
    Result<UnlockedWallet> unlocked = unlock(document);
    ASSERT_TRUE(unlocked.ok()) << unlocked.error();
    wallet.emplace(std::move(unlocked).value());
  });
  const StackAfter signing =
      stack_after([&] { ASSERT_TRUE(sign_message(*wallet, as_bytes("depth")).ok()); });
  testing_hooks::stack_scrub_disabled = false;
  EXPECT_LT(unlocking.depth(), kStackScrubBytes);
  EXPECT_LT(signing.depth(), kStackScrubBytes);
  std::printf("  unlock_wallet uses %zu bytes of stack, sign_message %zu\n", unlocking.depth(),
              signing.depth());
}

}  // namespace
}  // namespace tolvane
