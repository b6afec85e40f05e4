// The export table of tolvane_vault_session.node: the functions that work on
// a sealed key without handing it to JavaScript.
#pragma once

#include <array>

#include "boundary/module.h"

namespace tolvane {

// changePassword, importKeystoreV3 and exportKeystoreV3, in the order the properties are created on
// `exports`. Constant-initialised: complete before the host first calls the module entry.
extern const std::array<ExportEntry, 3> kSessionExports;

}  // namespace tolvane
