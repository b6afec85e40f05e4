// Moving a key between our keystore documents and the standard (v3) keystore
// files of other wallets, without the key ever becoming text. Like the other
// operations, each takes its argument texts by value (they are wiped when it
// returns), returns its result or one failure message, and derives twice: the
// two derivations are the halves of one task for `monitor` (may be null),
// which may stop either ("scrypt failed: aborted", "pbkdf2 failed: aborted").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "keystore/v3/file.h"
#include "secrets/secret_text.h"

namespace tolvane {

// Opens the v3 file `v3_json` with `password` and seals its key under
// `new_password` as create_wallet seals a new key. `normalized_password` is
// the NFKC form of `password` when that differs, else empty: some wallets
// (ethers, MetaMask) derive from that form, others (geth) from the bytes as
// typed, so when `password` fails the MAC the file is opened once more with
// it (one more derivation, in that case only). Returns our keystore document
// text, or the first failure:
//   a failure of reading the file (keystore/v3/file.h)
//   a failure of opening it (keystore/v3/open.h): the derivation's, or
//     "decrypt failed: authentication failed" (under both forms)
//   "invalid private key: signature error"   (the file seals 0, or a number
//                                            not below the group order)
//   "address mismatch: the v3 file's address is not its key's"
//                                            (only when the file has one)
//   a failure of sealing (keystore/seal.h)
// The sealing key is derived on a second thread while the file is opened
// (operations/sealing_key_ahead.h): two derivations in about the time of
// one, with 512 MiB at the peak. Random draws: sealing's salt when the
// opening starts, its nonce and id after the file was opened.
Result<std::string> import_keystore_v3(SecretText v3_json, SecretText password,
                                       SecretText normalized_password, SecretText new_password,
                                       DerivationMonitor* monitor = nullptr);

// Opens our keystore `document` with `password` exactly as decrypt_wallet
// does and writes its key as a v3 file sealed under `export_password` with
// `kdf` (keystore/v3/seal.h: seal_v3_keystore). Returns the file text, or the
// first failure:
//   "invalid keystore json: " + the reader's failure
//   a failure of opening (keystore/open.h)
//   "invalid private key: expected 32 bytes, got N"
//   "invalid private key: signature error"
//   the v3 derivation's failure
// The file's key is derived on a second thread while the document is opened
// (operations/sealing_key_ahead.h), as import_keystore_v3 does. Random
// draws: the salt on that thread once the document has been read (a failed
// open discards it), then the iv and id after the open.
Result<std::string> export_keystore_v3(SecretText document, SecretText password, V3Kdf kdf,
                                       SecretText export_password,
                                       DerivationMonitor* monitor = nullptr);

// The kdf that `name` names, "scrypt" or "pbkdf2" exactly; none for others.
std::optional<V3Kdf> v3_kdf_named(std::string_view name);

}  // namespace tolvane
