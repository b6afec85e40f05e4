// How much working memory each operation's derivations map at the most,
// known from its argument texts before it runs, so that a pool can start
// tasks while their sum stays within a budget (boundary/task_pool.h). Each
// figure is an upper bound of what is mapped at once: derivations that may
// overlap (a sealing key derived on a second thread while a document or file
// is opened) count together. A document or file that cannot be read, or whose
// parameters are refused, derives nothing of its own. Reads nothing secret:
// only documents and v3 files, whose parameters are public.
#pragma once

#include <cstdint>
#include <string_view>

#include "keystore/v3/file.h"

namespace tolvane {

// createWallet, importWallet: one sealing derivation (keystore/seal.h).
uint64_t sealing_memory();

// decryptWallet, unlockWallet: the document's own derivation; 0 for text that
// is no document or whose parameters are refused (it fails before deriving).
uint64_t document_opening_memory(std::string_view document);

// changePassword: the document's derivation and the sealing one, together.
uint64_t change_password_memory(std::string_view document);

// importKeystoreV3: the file's derivation and the sealing key's, which is
// derived on a second thread meanwhile (a second try of the file's, with the
// password's NFKC form, comes after the first); 0 for text that is no v3
// file, which is refused before either starts.
uint64_t import_keystore_v3_memory(std::string_view v3_json);

// exportKeystoreV3: the document's derivation and the v3 file's with `kdf`,
// together.
uint64_t export_keystore_v3_memory(std::string_view document, V3Kdf kdf);

}  // namespace tolvane
