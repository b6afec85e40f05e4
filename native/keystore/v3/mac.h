// The MAC of a standard (v3) keystore file, shared by opening and sealing.
#pragma once

#include <cstdint>
#include <span>

#include "keystore/v3/file.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// Writes Keccak-256(derived_key bytes 16..31 || ciphertext) to `mac`.
// derived_key: at least kV3DerivedKeyLength bytes, read only.
// ciphertext:  the file's ciphertext, read only.
// The joined input sits in a stack buffer that is wiped before returning.
void v3_mac(const SecretBytes& derived_key,
            std::span<const uint8_t, kV3PrivateKeyLength> ciphertext, uint8_t mac[kV3MacLength]);

}  // namespace tolvane
