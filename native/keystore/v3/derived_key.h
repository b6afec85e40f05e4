// The key that a standard (v3) keystore file derives from its password, by
// scrypt or PBKDF2-HMAC-SHA-256, of which its cipher and its MAC each use
// half.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "keystore/v3/file.h"
#include "secrets/secret_bytes.h"

namespace tolvane {

// Derives the first kV3DerivedKeyLength bytes of the key that `derivation`
// makes from the UTF-8 bytes of `password` (used as they are, with no
// Unicode normalisation) and returns them locked, or the derivation's
// failure: "scrypt failed: out of memory", "scrypt failed: aborted",
// "pbkdf2 failed: aborted" (`monitor`, may be null, stopped it).
Result<SecretBytes> derive_v3_key(std::string_view password, const V3Derivation& derivation,
                                  DerivationMonitor* monitor = nullptr);

// Returns the bytes of working memory that derive_v3_key maps for
// `derivation`: scrypt's (crypto/scrypt.h: scrypt_working_memory), or 0 for
// PBKDF2, which needs a few hundred bytes of its own.
uint64_t derive_v3_key_memory(const V3Derivation& derivation);

}  // namespace tolvane
