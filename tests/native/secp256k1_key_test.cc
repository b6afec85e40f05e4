/*
 * Checks which 32-byte strings count as secp256k1 secret keys, and what is derived from the good
 * ones. The first test hands each scalar to both the range check and the public key derivation,
 * which must agree on whether to accept it. The second follows the whole path from secret to
 * public key to address and compares both results with fixed vectors.
 */
#include "crypto/secp256k1_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/address.h"
#include "crypto/hex.h"
#include "hex_vector.h"

namespace tolvane {
namespace {

// The order n of the group, as 64 hex digits without a 0x prefix. Valid secrets run from 1 to n -
// 1, so n itself is the lowest value refused at the top.
const char kGroupOrder[] = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

TEST(Secp256k1Key, ScalarRange) {
  struct Case {
    std::string key;
    bool valid;
  };
  // In order: 0, n, n + 1 and the largest 256-bit value are refused; n - 1, 1 and 2^255 are
  // accepted. The last has its top bit set yet lies below n.
  const Case cases[] = {
      {std::string(64, '0'), false},
      {kGroupOrder, false},
      {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142", false},
      {std::string(64, 'f'), false},
      {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", true},
      {std::string(63, '0') + "1", true},
      {"8" + std::string(63, '0'), true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> key = from_hex(c.key);
    EXPECT_EQ(secp256k1_valid_secret(key.data()), c.valid) << c.key;
    uint8_t public_key[65];
    EXPECT_EQ(secp256k1_public_key(key.data(), public_key), c.valid) << c.key;
    // The buffer starts uninitialised, so a refused call must itself write all 65 bytes as zeros,
    // which print as 130 digits.
    if (!c.valid) {
      EXPECT_EQ(hex_string(public_key), std::string(130, '0'));
    }
  }
}

// Public keys and addresses from @noble/curves secp256k1 and @noble/hashes
// keccak_256: the edges 1 and n - 1 (same X, opposite Y) and random keys.
TEST(Secp256k1Key, PublicKeysAndAddresses) {
  struct Case {
    const char* key;
    const char* public_key;
    const char* address;
  };
  // Public keys are uncompressed: 04, then X, then Y. The first two rows share X but have
  // different addresses, so Y must enter the address too.
  const Case cases[] = {
      {"0000000000000000000000000000000000000000000000000000000000000001",
       "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798483ada7726a3c4655da4fbfc"
       "0e1108a8fd17b448a68554199c47d08ffb10d4b8",
       "0x7e5f4552091a69125d5dfcb7b8c2659029395bdf"},
      {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
       "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798b7c52588d95c3b9aa25b0403"
       "f1eef75702e84bb7597aabe663b82f6f04ef2777",
       "0x80c0dbf239224071c59dd8970ab9d542e3414ab2"},
      {"69ee1d982238d01299fbd2c62337b589208d9164e6efead2010958015260e76d",
       "04d68d637594ea8ced4035e5b054d197436b6dbd5f36b6c4a4b8306a347fa5d61670271484d8b28dc39e916566"
       "35a49ad28e7e9ddd58f757e2b7aa5237c2a29ca2",
       "0xb563c50843415dc8ed512b4b32b3c7d117177eb0"},
      {"c4ebce4527d05c029ddff7f8471fcc658c6d1697f7e66ca961068c5073d0f78e",
       "041a8c96b504a14820bb605afc1c0bd211ff19725f9440a3592d5cc21c5306b4a50b54ae4426c07be8ab366cf8"
       "cf82125546f9dac7051245bde881fa75b9b9e254",
       "0xff629e093bf349740cd9cd1fe52890f4f72ae501"},
      {"8c71d7ba7b6cc688e3fc79c360ccf3eb6dfc435bfc65070e09622f25718129a6",
       "0401168f4e0770e0a22078983c132e63b6654ebabaf02b647f4b7158af1c945c94ec27cf42a2d24078d7479623"
       "7b754f431e9d97147289d01e86ea71008fa03e76",
       "0x24e86eb1948feca3da89e2318c1930c0b32df984"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> key = from_hex(c.key);
    uint8_t public_key[65];
    ASSERT_TRUE(secp256k1_public_key(key.data(), public_key)) << c.key;
    EXPECT_EQ(hex_string(public_key), c.public_key) << c.key;
    EXPECT_EQ(address_from_public_key(public_key), c.address) << c.key;
  }
}

}  // namespace
}  // namespace tolvane
