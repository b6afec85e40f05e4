#include <array>
#include <string_view>
#include <utility>

#include "crypto/address.h"
#include "crypto/secp256k1_key.h"
#include "operations/opened_key.h"
#include "operations/unlocked_wallet.h"

namespace tolvane {

namespace {

// True when `stored` is "0x" and the digits of `derived` (an address as
// address_from_public_key writes it: "0x" and 40 lowercase hex digits), each
// in either case. Addresses are public: ordinary comparisons.
bool same_address(std::string_view stored, std::string_view derived) {
  if (stored.size() != derived.size() || stored.substr(0, 2) != "0x") return false;
  for (size_t i = 2; i < stored.size(); ++i) {
    const char c = stored[i];
    const char folded = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    if (folded != derived[i]) return false;
  }
  return true;
}

}  // namespace

Result<UnlockedWallet> unlock_wallet(SecretText document, SecretText password,
                                     DerivationMonitor* monitor) {
  Result<OpenedKey> opened = open_private_key(document.view(), password.view(), monitor);
  if (!opened) return std::move(opened).take_failure();
  SecretBytes& key = opened.value().key;
  // Computing the public key is the scalar check (seal.h refuses the same keys
  // with the same text); the wrapper clears the stack the library used.
  std::array<uint8_t, 65> public_key{};
  if (!secp256k1_public_key(key.data(), public_key.data())) {
    return fail("invalid private key: signature error");
  }
  if (!same_address(opened.value().address, address_from_public_key(public_key.data()))) {
    return fail("address mismatch: the document's address is not its key's");
  }
  return UnlockedWallet{std::move(key), std::move(opened.value().address), public_key};
}

}  // namespace tolvane
