// The exact bytes of the files that the package writes, under a fixed draw:
// other wallets and earlier releases read these files, so a change to a
// writer that moves one byte fails here before it reaches a user.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "keystore/keystore.h"
#include "keystore/seal.h"
#include "keystore/v3/file.h"
#include "keystore/v3/seal.h"
#include "random_draws.h"

namespace tolvane {
namespace {

// Both sealed tests at the end encrypt this key, so changing one byte here changes their expected
// address, ciphertext, and MAC or tag together.
constexpr std::array<uint8_t, 32> kKey = {
    0x4c, 0x08, 0x83, 0xa6, 0x91, 0x02, 0x93, 0x7d, 0x62, 0x31, 0x47, 0x1b, 0x5d, 0xbb, 0x62, 0x04,
    0xfe, 0x51, 0x29, 0x61, 0x70, 0x82, 0x79, 0x2a, 0xe4, 0x68, 0xd0, 0x1a, 0x3f, 0x36, 0x23, 0x18};

TEST(WrittenBytes, DocumentWriterEscapesAndLaysOutEveryField) {
  // The initialisers are positional and follow the member order of Keystore. The strings mix bytes
  // that JSON must escape (quote, backslash, 0x01, newline, tab, 0x1f) with two that pass
  // unchanged, the slash and 0x7f.
  Keystore record{
      3,
      "id\"\\\x01",
      "0x00112233445566778899aabbccddeeff00112233",
      {"aes-256-gcm", "ct\n", {"iv\t", "tag"}, "scrypt", {262144, 8, 1, 32, "salt\x1f/\x7f"}}};
  EXPECT_EQ(
      keystore_to_json(record),
      R"({"version":3,"id":"id\"\\\u0001","address":"0x00112233445566778899aabbccddeeff00112233",)"
      R"("crypto":{"cipher":"aes-256-gcm","ciphertext":"ct\n","cipherparams":{"iv":"iv\t",)"
      R"("tag":"tag"},"kdf":"scrypt","kdfparams":{"n":262144,"r":8,"p":1,"dklen":32,)"
      "\"salt\":\"salt\\u001f/\x7f\"}}}");
}

TEST(WrittenBytes, V3WriterLaysOutBothDerivations) {
  // Positional again: the 0 after n, r and p is pbkdf2_iterations, which the scrypt form does not
  // write. The repeated letters are filler, each different, so that swapped fields would show.
  V3Fields fields{"00112233445566778899aabbccddeeff00112233",
                  "3f2a9c4e-1b7d-4e8a-9c3f-5d6e7f8a9b0c",
                  std::string(64, 'a'),
                  std::string(32, 'b'),
                  V3Kdf::kScrypt,
                  262144,
                  8,
                  1,
                  0,
                  32,
                  std::string(64, 'd'),
                  std::string(64, 'e')};
  EXPECT_EQ(
      v3_keystore_to_json(fields),
      R"({"address":"00112233445566778899aabbccddeeff00112233","crypto":{"cipher":"aes-128-ctr",)"
      R"("ciphertext":")" +
          std::string(64, 'a') + R"(","cipherparams":{"iv":")" + std::string(32, 'b') +
          R"("},"kdf":"scrypt","kdfparams":{"dklen":32,"n":262144,"p":1,"r":8,"salt":")" +
          std::string(64, 'd') + R"("},"mac":")" + std::string(64, 'e') +
          R"("},"id":"3f2a9c4e-1b7d-4e8a-9c3f-5d6e7f8a9b0c","version":3})");
  // The same record is reused with n, r and p still set. None of them may appear in the second
  // text, so the parameters written must follow kdf alone.
  fields.kdf = V3Kdf::kPbkdf2;
  fields.pbkdf2_iterations = 262144;
  EXPECT_EQ(
      v3_keystore_to_json(fields),
      R"({"address":"00112233445566778899aabbccddeeff00112233","crypto":{"cipher":"aes-128-ctr",)"
      R"("ciphertext":")" +
          std::string(64, 'a') + R"(","cipherparams":{"iv":")" + std::string(32, 'b') +
          R"("},"kdf":"pbkdf2","kdfparams":{"c":262144,"dklen":32,"prf":"hmac-sha256","salt":")" +
          std::string(64, 'd') + R"("},"mac":")" + std::string(64, 'e') +
          R"("},"id":"3f2a9c4e-1b7d-4e8a-9c3f-5d6e7f8a9b0c","version":3})");
}

// A value from outside (an id taken from another file, say) is escaped, so it
// cannot close its string and add members of its own.
TEST(WrittenBytes, V3WriterEscapesAFieldThatNeedsIt) {
  V3Fields fields{};
  // Written unescaped, the first quote would end the id and "version":4 would become a member of
  // the file.
  fields.id = "x\",\"version\":4,\"y\":\"\n";
  const std::string file = v3_keystore_to_json(fields);
  // The match runs on through the closing quote and "version":3, which shows that the whole value
  // stayed inside the id. The other fields are empty or zero here, so only this tail is compared.
  EXPECT_NE(file.find(R"("id":"x\",\"version\":4,\"y\":\"\n","version":3})"), std::string::npos)
      << file;
}

// GoogleTest wants one fixture class per suite, so the tests that need RandomDraws get a suite
// apart from the plain WrittenBytes tests.
class WrittenBytesUnderFixedDraw : public RandomDraws {};

TEST_F(WrittenBytesUnderFixedDraw, SealedV3FileIsTheSame) {
  // Must be set before sealing, since salt, IV and id are all drawn there. In the id, two bytes
  // differ from 5a: the version turns one into 4a, and the variant turns another into 9a (0x5a &
  // 0x3f | 0x80).
  DrawRecorder::substitute = 0x5a;
  const Result<std::string> file = seal_v3_keystore(kKey, "password", V3Kdf::kPbkdf2);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(
      file.value(),
      R"({"address":"2c7536e3605d9c16a7a3d7b1898e529396a65c23","crypto":{"cipher":"aes-128-ctr",)"
      R"("ciphertext":"fadf05b43225bb41c17b52dab7f9416667f48bcddc4d1455007e4c77922ca37e",)"
      R"("cipherparams":{"iv":"5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"},"kdf":"pbkdf2",)"
      R"("kdfparams":{"c":262144,"dklen":32,"prf":"hmac-sha256",)"
      R"("salt":"5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"},)"
      R"("mac":"c37f9a138dc8295e2a2bb992e02e4db7358d1172cff43a5a1b2b68bbd8900b96"},)"
      R"("id":"5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a","version":3})");
}

TEST_F(WrittenBytesUnderFixedDraw, SealedDocumentIsTheSame) {
  DrawRecorder::substitute = 0x5a;
  // This runs scrypt in full: n = 262144 with r = 8 fills 128 * 262144 * 8 bytes, or 256 MiB. The
  // IV is 12 bytes here, against 16 in the V3 file, and the address carries its 0x prefix.
  const Result<std::string> document = encrypt_private_key_to_keystore(kKey, "password");
  ASSERT_TRUE(document.ok());
  EXPECT_EQ(
      document.value(),
      R"({"version":3,"id":"5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a",)"
      R"("address":"0x2c7536e3605d9c16a7a3d7b1898e529396a65c23","crypto":{"cipher":"aes-256-gcm",)"
      R"("ciphertext":"0170579f4f4df71315ca70542a7264b7bfd66352c0d289dc0839a7b6bf88880b",)"
      R"("cipherparams":{"iv":"5a5a5a5a5a5a5a5a5a5a5a5a","tag":"992cdac7f433540d2edb233059eab72f"},)"
      R"("kdf":"scrypt","kdfparams":{"n":262144,"r":8,"p":1,"dklen":32,)"
      R"("salt":"5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"}}})");
}

}  // namespace
}  // namespace tolvane
