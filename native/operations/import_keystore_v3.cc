#include <array>
#include <string_view>
#include <utility>

#include "crypto/address.h"
#include "crypto/hex.h"
#include "crypto/secp256k1_key.h"
#include "keystore/seal.h"
#include "keystore/v3/open.h"
#include "operations/sealing_key_ahead.h"
#include "operations/v3_transfer.h"

namespace tolvane {

static_assert(kV3PrivateKeyLength == kPrivateKeyLength);

namespace {

// The monitor of a second opening: its fractions never fall below the
// highest that the first one reported, so that the task's progress does not
// go back; every call is still asked.
class Onward final : public DerivationMonitor {
 public:
  explicit Onward(DerivationMonitor* whole) : whole_(whole) {}
  bool proceed(double fraction) noexcept override {
    if (fraction > highest_) highest_ = fraction;
    return whole_ == nullptr || whole_->proceed(highest_);
  }

 private:
  DerivationMonitor* whole_;
  double highest_ = 0;
};

constexpr std::string_view kAuthenticationFailed = "decrypt failed: authentication failed";

}  // namespace

Result<std::string> import_keystore_v3(SecretText v3_json, SecretText password,
                                       SecretText normalized_password, SecretText new_password,
                                       DerivationMonitor* monitor) {
  Result<V3Keystore> read = v3_keystore_from_json(v3_json.view());
  if (!read) return std::move(read).take_failure();
  // The sealing key is derived meanwhile; a failure below stops it.
  SealingKeyAhead ahead(new_password.view());
  Onward onward(monitor);
  Result<SecretBytes> opened =
      open_v3_keystore(read.value(), password.view(), ahead.alongside(&onward));
  if (!opened && opened.error() == kAuthenticationFailed && !normalized_password.view().empty()) {
    opened = open_v3_keystore(read.value(), normalized_password.view(), ahead.alongside(&onward));
  }
  if (!opened) return std::move(opened).take_failure();
  const SecretBytes& key = opened.value();

  std::array<uint8_t, 65> public_key{};
  if (!secp256k1_public_key(key.data(), public_key.data())) {
    return fail("invalid private key: signature error");
  }
  // Addresses are public: an ordinary comparison of the digits.
  if (read.value().address &&
      "0x" + hex_string(*read.value().address) != address_from_public_key(public_key.data())) {
    return fail("address mismatch: the v3 file's address is not its key's");
  }
  Result<SealingKey> sealing_key = ahead.take(monitor);
  if (!sealing_key) return std::move(sealing_key).take_failure();
  return seal_with_key(key.bytes().first<kPrivateKeyLength>(), sealing_key.value());
}

}  // namespace tolvane
