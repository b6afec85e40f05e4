/*
 * Signs a digest with the wallet's key and writes the signature as hex text; a message is hashed
 * first and then takes the same path.
 */
#include <array>

#include "crypto/hex.h"
#include "crypto/personal_message.h"
#include "crypto/secp256k1_sign.h"
#include "keystore/seal.h"
#include "operations/unlocked_wallet.h"

namespace tolvane {

// The prefix and two digits for each of the 65 bytes: 2 + 130 = 132, so the digits below fill the
// text exactly.
static_assert(kSignatureTextLength == 2 + 2 * kRecoverableSignatureLength);

Result<std::string> sign_digest(const UnlockedWallet& wallet, std::span<const uint8_t, 32> digest) {
  // Only a bare pointer to the key reaches the signer, so its length has to be checked here.
  if (wallet.key.size() != kPrivateKeyLength) return fail("invalid private key: signature error");
  std::array<uint8_t, kRecoverableSignatureLength> signature{};
  if (!secp256k1_sign_recoverable(wallet.key.data(), digest.data(), signature.data())) {
    return fail("invalid private key: signature error");
  }
  // v: the recovery id offset by 27, the form that personal_sign and
  // ecrecover use.
  signature[64] = static_cast<uint8_t>(27 + signature[64]);
  std::string text(kSignatureTextLength, '\0');
  text[0] = '0';
  text[1] = 'x';
  hex_write(signature, text.data() + 2);
  return text;
}

Result<std::string> sign_message(const UnlockedWallet& wallet, std::span<const uint8_t> message) {
  std::array<uint8_t, 32> digest{};
  personal_message_digest(message, digest.data());
  return sign_digest(wallet, digest);
}

}  // namespace tolvane
