// A record with the shape and lengths of a sealed document (453 bytes when
// written), with fixed placeholder values: for tests and benchmarks.
#pragma once

#include <string>

#include "keystore/keystore.h"

namespace tolvane {

inline Keystore sealed_shape() {
  return Keystore{3,
                  "3f2a9c4e-1b7d-4e8a-9c3f-5d6e7f8a9b0c",
                  "0x00112233445566778899aabbccddeeff00112233",
                  {"aes-256-gcm",
                   std::string(64, 'a'),
                   {std::string(24, 'b'), std::string(32, 'c')},
                   "scrypt",
                   {262144, 8, 1, 32, std::string(64, 'd')}}};
}

}  // namespace tolvane
