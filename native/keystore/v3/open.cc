#include "keystore/v3/open.h"

#include <array>
#include <utility>

#include "crypto/aes128_ctr.h"
#include "crypto/constant_time_equal.h"
#include "keystore/v3/derived_key.h"
#include "keystore/v3/mac.h"

namespace tolvane {

Result<SecretBytes> open_v3_keystore(const V3Keystore& record, std::string_view password,
                                     DerivationMonitor* monitor) {
  Result<SecretBytes> derived = derive_v3_key(password, record.derivation, monitor);
  if (!derived) return std::move(derived).take_failure();
  const SecretBytes& key = derived.value();

  // The MAC is a function of the key's second half and public bytes; its
  // comparison is the one decision, and nothing is decrypted before it.
  std::array<uint8_t, kV3MacLength> expected{};
  v3_mac(key, record.ciphertext, expected.data());
  if (!constant_time_equal(expected, record.mac))
    return fail("decrypt failed: authentication failed");

  SecretBuffer plaintext(kV3PrivateKeyLength);
  aes128_ctr_xor(key.data(), record.iv.data(), record.ciphertext,
                 std::span<uint8_t>(plaintext.data(), kV3PrivateKeyLength));
  return SecretBytes::adopt(std::move(plaintext), kV3PrivateKeyLength);
}

}  // namespace tolvane
