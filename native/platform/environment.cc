/*
 * Looks a name up with the C library's getenv.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace tolvane {

const char* environment_variable(const char* name) { return std::getenv(name); }

}  // namespace tolvane
