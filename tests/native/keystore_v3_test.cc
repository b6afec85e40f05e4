// Standard (v3) keystore files: the counter mode's full 128-bit counter, the
// watched PBKDF2, the reader's tolerance and its refusals, opening (MAC before
// decryption), and the two operations with their stages and aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "crypto/aes128_ctr.h"
#include "crypto/hex.h"
#include "crypto/pbkdf2_sha256.h"
#include "expect_failure.h"
#include "fixtures/native/keystore_documents.h"
#include "fixtures/native/v3_files.h"
#include "hex_vector.h"
#include "keystore/v3/file.h"
#include "keystore/v3/open.h"
#include "operations/v3_transfer.h"
#include "operations/wallet.h"

namespace tolvane {
namespace {

// `text` with its first `from` replaced by `to` (the test fails if absent).
std::string with(std::string text, const std::string& from, const std::string& to) {
  // Only the first match is replaced, so the pattern must be specific enough to hit the intended
  // member first. The check below is not fatal; the guard keeps replace from throwing on an absent
  // pattern, and the text then comes back unchanged.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<uint8_t> ctr(const std::array<uint8_t, 16>& iv, size_t length) {
  const std::array<uint8_t, 16> key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<uint8_t> out(length);
  // Encrypting zeros gives the key stream itself, since zero XOR k is k, so the tests can compare
  // streams directly.
  aes128_ctr_xor(key.data(), iv.data(), std::vector<uint8_t>(length), out);
  return out;
}

// The key stream of block i + 1 of a run from iv is block 0 of a run from
// iv + 1: where the low 32 bits wrap, the carry must reach the upper 96.
TEST(Aes128Ctr, CountsOverAll128Bits) {
  std::array<uint8_t, 16> iv{};
  iv.fill(0);
  // The low 32 bits are all ones and the byte above them is 7, so one step clears those four bytes
  // and turns the 7 into 8, which is the counter built in next. Blocks 1 and 2 of the first run
  // must then equal blocks 0 and 1 of the second.
  iv[11] = 7;
  iv[12] = iv[13] = iv[14] = iv[15] = 0xff;
  std::array<uint8_t, 16> next{};
  next[11] = 8;
  const std::vector<uint8_t> across = ctr(iv, 48);
  const std::vector<uint8_t> after = ctr(next, 32);
  EXPECT_EQ(std::vector<uint8_t>(across.begin() + 16, across.end()), after);

  std::array<uint8_t, 16> top{};
  // With all 128 bits set, the next counter is zero, so the second block must equal the first
  // block of a run from a zero counter.
  top.fill(0xff);
  const std::vector<uint8_t> wrapped = ctr(top, 32);
  EXPECT_EQ(std::vector<uint8_t>(wrapped.begin() + 16, wrapped.end()), ctr({}, 16));
  // In place, and with a partial last block, it is the same stream.
  std::vector<uint8_t> data(21);
  const std::array<uint8_t, 16> key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Input and output are the same buffer of 21 zero bytes, one whole block and 5 bytes of the
  // next. The partial block must use the front of its key stream, and the carry is crossed here
  // too.
  aes128_ctr_xor(key.data(), iv.data(), data, data);
  EXPECT_EQ(data, std::vector<uint8_t>(across.begin(), across.begin() + 21));
}

// Agrees to the given number of questions and refuses the next one: 2 gives yes, yes, no, and 0
// refuses at once. Each fraction is recorded before the answer, so the refused question is in the
// list as well.
struct StopAfter final : DerivationMonitor {
  int calls_left;
  std::vector<double> fractions;
  explicit StopAfter(int calls) : calls_left(calls) {}
  bool proceed(double fraction) noexcept override {
    fractions.push_back(fraction);
    return calls_left-- > 0;
  }
};

TEST(Pbkdf2Monitor, WatchedDerivationIsTheSameAndStopsWhenTold) {
  const std::string password = "pw";
  const std::string salt = "salt";
  // Forty bytes need two SHA-256 blocks, 32 bytes and then 8, so the derivation runs 2 × 50000
  // iterations and its progress has to span both blocks.
  std::array<uint8_t, 40> plain{};
  pbkdf2_sha256(as_bytes(password), as_bytes(salt), 50000, plain);

  // The limit is far above the dozen or so questions this derivation asks, so this monitor agrees
  // throughout and only records.
  StopAfter never(1 << 30);
  std::array<uint8_t, 40> watched{};
  ASSERT_TRUE(pbkdf2_sha256(as_bytes(password), as_bytes(salt), 50000, watched, &never).ok());
  EXPECT_EQ(watched, plain);
  ASSERT_GE(never.fractions.size(), 10u);  // two blocks of 50000: asked every 8192
  // Progress must rise strictly across the change of block, starting above zero. It stays below 1
  // because completion is told by the result and not by a question.
  for (size_t i = 0; i < never.fractions.size(); ++i) {
    EXPECT_GT(never.fractions[i], i == 0 ? 0.0 : never.fractions[i - 1]);
    EXPECT_LT(never.fractions[i], 1.0);
  }

  StopAfter soon(2);
  std::array<uint8_t, 40> stopped{};
  // The nonzero fill shows that a stopped derivation clears the output itself. With a question
  // every 8192 iterations, the third comes well inside the first block, and still all 40 bytes
  // must end as zero.
  stopped.fill(0xaa);
  EXPECT_TRUE(failed_with(pbkdf2_sha256(as_bytes(password), as_bytes(salt), 50000, stopped, &soon),
                          "pbkdf2 failed: aborted"));
  EXPECT_EQ(stopped, (std::array<uint8_t, 40>{}));
}

TEST(V3Reader, AcceptsTheFormsInUse) {
  const std::string scrypt_file = kV3ScryptFile;
  const std::string address = "2c7536e3605d9c16a7a3d7b1898e529396a65c23";
  const std::string upper = "0x2C7536E3605D9C16A7A3D7B1898E529396A65C23";
  // The variants are the plain file, a capitalised crypto key, an uppercase address with its
  // prefix, no address at all, and unknown members. The last one hides a mac and a null cipher
  // inside members the reader does not know, so a reader that matched names at the wrong depth
  // would fail.
  for (const std::string& text :
       {scrypt_file, with(scrypt_file, "\"crypto\"", "\"Crypto\""),
        with(scrypt_file, address, upper),
        with(scrypt_file, "\"address\":\"" + address + "\",", ""),
        with(with(scrypt_file, "\"kdf\":", "\"x\":[{\"mac\":1}],\"kdf\":"), "\"version\":3",
             "\"version\":3,\"crypto2\":{\"cipher\":null}")}) {
    Result<V3Keystore> read = v3_keystore_from_json(text);
    ASSERT_TRUE(read.ok()) << read.error() << "\n" << text;
    EXPECT_EQ(read.value().derivation.kdf, V3Kdf::kScrypt);
    // The file's n is 16 = 2^4, and the reader keeps the exponent instead of n.
    EXPECT_EQ(read.value().derivation.log2_n, 4u);
    // The address is optional, so its absence must be visible to the caller and not be an error.
    EXPECT_EQ(read.value().address.has_value(), text.find("address") != std::string::npos);
  }
  Result<V3Keystore> pbkdf2 = v3_keystore_from_json(kV3Pbkdf2File);
  ASSERT_TRUE(pbkdf2.ok()) << pbkdf2.error();
  EXPECT_EQ(pbkdf2.value().derivation.kdf, V3Kdf::kPbkdf2);
  EXPECT_EQ(pbkdf2.value().derivation.iterations, 2u);
}

// The format has no N < 2^(16 r): geth's older files (n = 2^18, r = 1, p = 8)
// break that rule of RFC 7914, which our own documents keep.
TEST(V3Reader, AcceptsAnyPowerOfTwoNWithinTheCaps) {
  struct Cost {
    const char* n;
    const char* r;
    const char* p;
    unsigned log2_n;
    uint32_t r_value;
    uint32_t p_value;
  };
  // The working array takes 128 · r · N bytes: 128 · 2^23 with r = 1 is 2^30, and 128 · 2 · 2^22
  // is 2^30 as well. The last row also has p = 8, so its work is 2^22 · 2 · 8 = 2^26. With r = 1
  // the RFC's rule asks for N below 65536, so the second row is the smallest power of two that
  // breaks it.
  const Cost costs[] = {
      {"262144", "1", "8", 18, 1, 8},  {"65536", "1", "1", 16, 1, 1},
      {"8388608", "1", "1", 23, 1, 1},                                   // the 1 GiB working array
      {"2", "1", "1", 1, 1, 1},        {"4194304", "2", "8", 22, 2, 8},  // 2^26 units of work
  };
  for (const Cost& cost : costs) {
    const std::string text =
        with(with(with(kV3ScryptFile, "\"n\":16", std::string("\"n\":") + cost.n), "\"r\":1",
                  std::string("\"r\":") + cost.r),
             "\"p\":1", std::string("\"p\":") + cost.p);
    Result<V3Keystore> read = v3_keystore_from_json(text);
    ASSERT_TRUE(read.ok()) << read.error() << "\n" << text;
    EXPECT_EQ(read.value().derivation.log2_n, cost.log2_n) << text;
    EXPECT_EQ(read.value().derivation.r, cost.r_value) << text;
    EXPECT_EQ(read.value().derivation.p, cost.p_value) << text;
  }
}

TEST(V3Reader, SkipsAMillionDeepMemberWithoutRecursion) {
  // Skipping by recursion would take a stack frame for each bracket and run out of stack at this
  // depth. The brackets are balanced and the member is unknown, so the file must still be
  // accepted.
  const std::string deep =
      "\"deep\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + ",";
  EXPECT_TRUE(v3_keystore_from_json(with(kV3ScryptFile, "\"id\":", deep + "\"id\":")).ok());
}

struct Refusal {
  std::string text;
  std::string message;
};

TEST(V3Reader, RefusesWithAMessageThatNamesTheField) {
  const std::string s = kV3ScryptFile;
  const std::string p = kV3Pbkdf2File;
  const std::string invalid = "invalid v3 keystore: ";
  // Two prefixes separate two stages. Failures of syntax, type or sign come while the JSON is read
  // and carry a position; missing fields and unsuitable values are found afterwards and carry only
  // the field's path. Both spellings of crypto count as one field, so using both is a duplicate,
  // while a capitalised Mac is unknown and leaves mac missing. The cost cases include r = 2^32,
  // which must not be cut to 32 bits, where it would become 0 and give the message about scrypt's
  // rules. N = 2^21 with r = 8 needs 2^31 bytes, twice the largest array accepted above.
  const std::vector<Refusal> cases = {
      {R"({"version":"3"})",
       "invalid v3 keystore json: invalid type: string \"3\", expected an unsigned integer "
       "(`version`) at line 1 column 14"},
      {R"({"version":3,"crypto":{"kdfparams":{"n":-1}}})",
       "invalid v3 keystore json: invalid value: integer `-1`, expected an unsigned integer "
       "(`crypto.kdfparams.n`) at line 1 column 42"},
      {R"({"crypto":{"mac":5}})",
       "invalid v3 keystore json: invalid type: integer `5`, expected a string (`crypto.mac`) at "
       "line 1 column 18"},
      {R"({"crypto":[]})",
       "invalid v3 keystore json: invalid type: sequence, expected a JSON object (`crypto`) at "
       "line "
       "1 column 10"},
      {R"({"crypto":{},"Crypto":{}})",
       "invalid v3 keystore json: duplicate field `crypto` at line 1 column 21"},
      {s + "x", "invalid v3 keystore json: trailing characters at line 1 column " +
                    std::to_string(s.size() + 1)},
      {R"({"version":3})", invalid + "missing field `crypto`"},
      {with(s, "\"mac\"", "\"Mac\""), invalid + "missing field `crypto.mac`"},
      {with(s, "\"version\":3", "\"version\":4"), invalid + "`version` is 4, expected 3"},
      {with(s, "aes-128-ctr", "aes-256-ctr"),
       invalid + "unsupported `crypto.cipher`: expected aes-128-ctr"},
      {with(s, "\"ciphertext\":\"d1", "\"ciphertext\":\"z1"),
       invalid + "bad hex in `crypto.ciphertext`: Invalid character 'z' at position 0"},
      {with(s, "\"ciphertext\":\"d1c7", "\"ciphertext\":\""),
       invalid + "`crypto.ciphertext` must be 32 bytes (a private key), got 30"},
      {with(s, "\"iv\":\"02", "\"iv\":\""),
       invalid + "`crypto.cipherparams.iv` must be 16 bytes, got 15"},
      {with(s, "\"kdf\":\"scrypt\"", "\"kdf\":\"argon2id\""),
       invalid + "unsupported `crypto.kdf`: expected scrypt or pbkdf2"},
      {with(s, "\"r\":1,", ""), invalid + "missing field `crypto.kdfparams.r`"},
      {with(s, "\"salt\":\"01", "\"salt\":\"0"),
       invalid + "bad hex in `crypto.kdfparams.salt`: Odd number of digits"},
      {with(s, "\"dklen\":32", "\"dklen\":16"),
       invalid + "`crypto.kdfparams.dklen` must be from 32 to 64, got 16"},
      {with(s, "\"n\":16", "\"n\":1000"),
       invalid + "`crypto.kdfparams.n` must be a power of two, at least 2, got 1000"},
      {with(s, "\"r\":1", "\"r\":0"), invalid + "`crypto.kdfparams` n, r, p break scrypt's rules"},
      {with(s, "\"p\":1", "\"p\":0"), invalid + "`crypto.kdfparams` n, r, p break scrypt's rules"},
      {with(s, "\"n\":16", "\"n\":16777216"),
       invalid + "`crypto.kdfparams` n, r, p exceed the supported cost"},
      {with(s, "\"r\":1", "\"r\":4294967296"),
       invalid + "`crypto.kdfparams` n, r, p exceed the supported cost"},
      {with(with(s, "\"n\":16", "\"n\":2097152"), "\"r\":1", "\"r\":8"),
       invalid + "`crypto.kdfparams` n, r, p exceed the supported cost"},
      {with(s, "\"p\":1", "\"p\":200000"),
       invalid + "`crypto.kdfparams` n, r, p exceed the supported cost"},
      {with(p, "\"prf\":\"hmac-sha256\",", ""), invalid + "missing field `crypto.kdfparams.prf`"},
      {with(p, "hmac-sha256", "hmac-sha512"),
       invalid + "unsupported `crypto.kdfparams.prf`: expected hmac-sha256"},
      {with(p, "\"c\":2", "\"c\":10000001"),
       invalid + "`crypto.kdfparams.c` must be from 1 to 10000000, got 10000001"},
      {with(p, "\"c\":2", "\"c\":0"),
       invalid + "`crypto.kdfparams.c` must be from 1 to 10000000, got 0"},
      {with(s, "\"mac\":\"df", "\"mac\":\"d"),
       invalid + "bad hex in `crypto.mac`: Odd number of digits"},
      {with(s, "\"address\":\"2c", "\"address\":\"0x2c00"),
       invalid + "`address` must be 40 hexadecimal digits, \"0x\" optional"},
  };
  for (const Refusal& refusal : cases) {
    EXPECT_TRUE(failed_with(v3_keystore_from_json(refusal.text), refusal.message)) << refusal.text;
  }
}

TEST(V3Open, ChecksTheMacBeforeDecrypting) {
  for (const char* file : {kV3ScryptFile, kV3Pbkdf2File}) {
    Result<V3Keystore> read = v3_keystore_from_json(file);
    ASSERT_TRUE(read.ok());
    // The right password must give back the known key for both derivations, which shows that the
    // refusals below come from the change made and not from the file.
    Result<SecretBytes> opened = open_v3_keystore(read.value(), "pw");
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(hex_string(opened.value().bytes()), kSealedKey);
    EXPECT_TRUE(
        failed_with(open_v3_keystore(read.value(), "px"), "decrypt failed: authentication failed"));
    V3Keystore flipped = read.value();
    // One changed bit in the last byte of the stored MAC is enough, so the comparison has to cover
    // all 32 bytes.
    flipped.mac[31] ^= 1;
    EXPECT_TRUE(
        failed_with(open_v3_keystore(flipped, "pw"), "decrypt failed: authentication failed"));
    // Starts again from the unchanged record, so the ciphertext is the only difference. Counter
    // mode would decrypt the changed bytes without complaint into another key; only the MAC can
    // notice. The message equals that of a wrong password, so a caller cannot tell the two apart.
    flipped = read.value();
    flipped.ciphertext[0] ^= 0x80;
    EXPECT_TRUE(
        failed_with(open_v3_keystore(flipped, "pw"), "decrypt failed: authentication failed"));
  }
}

TEST(V3Operations, ImportRefusesAKeyThatIsNotTheFilesOrNoKey) {
  // Only the last digit of the address differs. The password is right and the MAC does not cover
  // the address, so the file opens, and the mismatch shows only when the address is computed from
  // the decrypted key.
  const std::string mismatched = with(kV3ScryptFile, "2c7536e3605d9c16a7a3d7b1898e529396a65c23",
                                      "2cc58da7fb57aeaeaa8ac7e90be5c0a4661888d1");
  EXPECT_TRUE(
      failed_with(import_keystore_v3(SecretText::copy_of(mismatched), SecretText::copy_of("pw"),
                                     SecretText(), SecretText::copy_of("new")),
                  "address mismatch: the v3 file's address is not its key's"));
  EXPECT_TRUE(
      failed_with(import_keystore_v3(SecretText::copy_of(kV3ZeroKeyFile), SecretText::copy_of("pw"),
                                     SecretText(), SecretText::copy_of("new")),
                  "invalid private key: signature error"));
}

TEST(V3Operations, AStoppedDerivationFailsInEitherStage) {
  // Refuses the very first question, so the import must fail in its first watched derivation.
  StopAfter at_once(0);
  EXPECT_TRUE(
      failed_with(import_keystore_v3(SecretText::copy_of(kV3ScryptFile), SecretText::copy_of("pw"),
                                     SecretText(), SecretText::copy_of("new"), &at_once),
                  "scrypt failed: aborted"));
  // The export derives the file's key (PBKDF2, c = 2^18) while it opens
  // kSealedDocument (n = 2^10). Which derivation is running at the monitor's
  // first question depends on how the two threads are scheduled (a scheduler
  // that runs one thread at a time may finish PBKDF2 before the opening asks
  // at all), so the stop fails the opening (scrypt) or the file's key
  // (PBKDF2). Either way the call fails with the stopped derivation's failure.
  StopAfter first(0);
  const Result<std::string> stopped =
      export_keystore_v3(SecretText::copy_of(kSealedDocument), SecretText::copy_of(kSealedPassword),
                         V3Kdf::kPbkdf2, SecretText::copy_of("out"), &first);
  ASSERT_FALSE(stopped.ok());
  // Both messages must stay accepted; requiring one of them would make the test depend on thread
  // timing.
  EXPECT_TRUE(stopped.error() == "pbkdf2 failed: aborted" ||
              stopped.error() == "scrypt failed: aborted")
      << stopped.error();
}

// The import derives the sealing key while it opens the file: after the
// (cheap) file is open, the wait for the sealing key keeps asking the
// monitor, past one half, and a stop there ends the import.
TEST(V3Operations, ImportWaitsForItsSealingKeyUnderTheMonitor) {
  // Stops by fraction and not by count, because the number of questions asked while waiting is not
  // fixed.
  struct StopPastHalf final : DerivationMonitor {
    std::vector<double> seen;
    bool proceed(double fraction) noexcept override {
      seen.push_back(fraction);
      return fraction < 0.75;
    }
  } monitor;
  EXPECT_TRUE(
      failed_with(import_keystore_v3(SecretText::copy_of(kV3ScryptFile), SecretText::copy_of("pw"),
                                     SecretText(), SecretText::copy_of("new"), &monitor),
                  "scrypt failed: aborted"));
  ASSERT_GE(monitor.seen.size(), 2u);
  // The refused fraction is recorded too, so the last entry shows that the stop came at or past
  // 0.75, after the file was opened. The order check allows repeats, since a wait may ask again
  // without progress.
  EXPECT_GE(monitor.seen.back(), 0.75);
  EXPECT_TRUE(std::is_sorted(monitor.seen.begin(), monitor.seen.end()));
}

// The second form of the password is tried only when the first fails the
// MAC, and a file that neither opens fails as any wrong password does; the
// progress of the two openings never goes back.
TEST(V3Operations, ImportTriesTheNormalizedPasswordWhenTheGivenOneFails) {
  // Agrees to everything and keeps the fractions, so that progress over both attempts can be
  // checked as one sequence.
  struct Record final : DerivationMonitor {
    std::vector<double> seen;
    bool proceed(double fraction) noexcept override {
      seen.push_back(fraction);
      return true;
    }
  } monitor;
  Result<std::string> second =
      import_keystore_v3(SecretText::copy_of(kV3Pbkdf2File), SecretText::copy_of("p\xef\xbd\x97"),
                         SecretText::copy_of("pw"), SecretText::copy_of("new"), &monitor);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(std::is_sorted(monitor.seen.begin(), monitor.seen.end()));
  // Opening the result under the new password shows that the imported wallet holds the file's key
  // and was sealed with the new password, not with either form of the old one.
  Result<SecretText> key =
      decrypt_wallet(SecretText::copy_of(second.value()), SecretText::copy_of("new"));
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(std::string(key.value().view()), std::string("0x") + kSealedKey);

  // When the given password opens the file, a wrong second form must do no harm.
  EXPECT_TRUE(import_keystore_v3(SecretText::copy_of(kV3Pbkdf2File), SecretText::copy_of("pw"),
                                 SecretText::copy_of("unused"), SecretText::copy_of("new"))
                  .ok());
  EXPECT_TRUE(failed_with(
      import_keystore_v3(SecretText::copy_of(kV3Pbkdf2File), SecretText::copy_of("p\xef\xbd\x97"),
                         SecretText::copy_of("pW"), SecretText::copy_of("new")),
      "decrypt failed: authentication failed"));
  // With no second form passed, the import fails: it does not normalize the given password by
  // itself.
  EXPECT_TRUE(failed_with(
      import_keystore_v3(SecretText::copy_of(kV3Pbkdf2File), SecretText::copy_of("p\xef\xbd\x97"),
                         SecretText(), SecretText::copy_of("new")),
      "decrypt failed: authentication failed"));
}

// Slow: PBKDF2 with c = 2^18 to write, and sealing at N = 2^18 to import.
TEST(V3Operations, ExportThenImportGivesTheSameKey) {
  Result<std::string> exported =
      export_keystore_v3(SecretText::copy_of(kSealedDocument), SecretText::copy_of(kSealedPassword),
                         V3Kdf::kPbkdf2, SecretText::copy_of("exported"));
  ASSERT_TRUE(exported.ok()) << exported.error();
  const std::string& text = exported.value();
  // A find result of 0 means the text starts this way. The checks fix the order of the members and
  // the cost settings but leave out the salt, IV, ciphertext and MAC values.
  EXPECT_EQ(text.find("{\"address\":\"2c7536e3605d9c16a7a3d7b1898e529396a65c23\",\"crypto\":{"
                      "\"cipher\":\"aes-128-ctr\",\"ciphertext\":\""),
            0u);
  EXPECT_NE(text.find("\"kdf\":\"pbkdf2\",\"kdfparams\":{\"c\":262144,\"dklen\":32,\"prf\":"
                      "\"hmac-sha256\",\"salt\":\""),
            std::string::npos);
  EXPECT_NE(text.find("\"version\":3}"), std::string::npos);

  // The exported text goes back in under its own password and is sealed under a third one. The key
  // then has to match the fixture's constant, so an error in either direction shows, unless both
  // directions share it and cancel out.
  Result<std::string> imported =
      import_keystore_v3(SecretText::copy_of(text), SecretText::copy_of("exported"), SecretText(),
                         SecretText::copy_of("back"));
  ASSERT_TRUE(imported.ok()) << imported.error();
  Result<SecretText> key =
      decrypt_wallet(SecretText::copy_of(imported.value()), SecretText::copy_of("back"));
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(std::string(key.value().view()), std::string("0x") + kSealedKey);
}

}  // namespace
}  // namespace tolvane
