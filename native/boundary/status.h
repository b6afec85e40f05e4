// Names of Node-API result codes, as a thrown Error carries them in `code`.
#pragma once

#include <node_api.h>

#include <string_view>

namespace tolvane {

// Returns the name of `status` ("Ok", "InvalidArg", ... "NoExternalBuffersAllowed")
// for the codes 0 to 22, and "Unknown" for any other number, including codes that
// newer hosts added after 22. The text is static.
std::string_view status_name(napi_status status);

}  // namespace tolvane
