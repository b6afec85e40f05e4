// Random (version 4) UUIDs for document ids.
#pragma once

#include <string>

namespace tolvane {

// Returns a fresh version-4 UUID as 36 lowercase characters, 8-4-4-4-12 hex
// digits with hyphens: 16 bytes from random_bytes (one draw), then the version
// nibble set to 4 and the top two bits of byte 8 to the variant 10.
std::string uuid_v4();

}  // namespace tolvane
