// An unlocked wallet: a document's key opened into locked memory, and the
// signatures made with it, without the key ever becoming text. Like the
// wallet operations, each takes its argument texts by value (it owns them,
// and they are wiped when it returns) and returns its result or one failure
// message; unlocking takes a `monitor` as they do (operations/wallet.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "secrets/secret_bytes.h"
#include "secrets/secret_text.h"

namespace tolvane {

// A document's private key, opened and checked to be the key of the
// document's address: what a signer holds between unlocking and locking.
struct UnlockedWallet {
  // The 32 key bytes, a valid secret scalar, locked and wiped on release.
  SecretBytes key;
  // The document's `address` member as stored (as get_wallet_address gives it).
  std::string address;
  // The key's public key in SEC 1 uncompressed form: 04, then X and Y, 32
  // big-endian bytes each. Public: ordinary memory.
  std::array<uint8_t, 65> public_key;
};

// Opens `document` with `password` exactly as decrypt_wallet does (the same
// failures, in the same order), then checks what it sealed. Returns the key,
// the address and the public key, or the first failure:
//   "invalid keystore json: " + the reader's failure
//   a failure of opening (keystore/open.h)
//   "invalid private key: expected 32 bytes, got N"  (it seals something else)
//   "invalid private key: signature error"           (0, or not below the
//                                                    group order)
//   "address mismatch: the document's address is not its key's"
//                                    (the address must be "0x" and the 40 hex
//                                     digits of the key's own address, in
//                                     either case: checksum casing passes)
// The key bytes exist only in locked memory; no text of them is made and
// every failure releases (wipes) them. Draws no random bytes.
Result<UnlockedWallet> unlock_wallet(SecretText document, SecretText password,
                                     DerivationMonitor* monitor = nullptr);

// The length of a signature text: "0x", then r and s (64 hex digits each)
// and v (2 hex digits).
inline constexpr size_t kSignatureTextLength = 132;

// Signs the 32-byte `digest` with the wallet's key (crypto/secp256k1_sign.h:
// RFC 6979 nonce, s in the lower half). Returns "0x" followed by the
// lowercase hex of r, s and v = 27 + the recovery id (kSignatureTextLength
// characters in all), or "invalid private key: signature error" for a key
// that is no valid scalar (never one that unlock_wallet gave). The signature
// is public: the text is ordinary memory.
Result<std::string> sign_digest(const UnlockedWallet& wallet, std::span<const uint8_t, 32> digest);

// Signs `message` as personal_sign does: sign_digest of the digest that
// crypto/personal_message.h computes for it. The same results and failure.
Result<std::string> sign_message(const UnlockedWallet& wallet, std::span<const uint8_t> message);

}  // namespace tolvane
