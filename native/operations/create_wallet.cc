#include <array>

#include "keystore/seal.h"
#include "operations/wallet.h"
#include "platform/random.h"  // drawing the new key is this operation's own step
#include "secrets/secret_bytes.h"

namespace tolvane {

Result<std::string> create_wallet(SecretText password, DerivationMonitor* monitor) {
  std::array<uint8_t, kPrivateKeyLength> drawn{};
  random_bytes(drawn);
  // The drawn bytes are sealed as they are: a value outside 1..n-1 (about one
  // chance in 2^127) fails in sealing rather than being drawn again.
  Result<std::string> document = [&] {
    const SecretBytes key = SecretBytes::copy_of(drawn);  // wipes `drawn`
    return encrypt_private_key_to_keystore(key.bytes().first<kPrivateKeyLength>(), password.view(),
                                           monitor);
  }();  // the key is released here, before the password
  return document;
}

}  // namespace tolvane
