// The export table of tolvane_vault.node: its five wallet functions.
#pragma once

#include <array>

#include "boundary/module.h"

namespace tolvane {

// createWallet, importWallet, decryptWallet, hardenProcess, getWalletAddress,
// in the order their properties are created on `exports` (and so enumerate).
// Constant-initialised: complete before the host first calls the module entry.
extern const std::array<ExportEntry, 5> kWalletExports;

}  // namespace tolvane
