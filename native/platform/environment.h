// The process environment, read in one place.
#pragma once

namespace tolvane {

// Returns the value of the environment variable `name`, or null if it is not
// set. The text belongs to the C library and is only valid until the
// environment is changed; copy it at once.
const char* environment_variable(const char* name);

}  // namespace tolvane
