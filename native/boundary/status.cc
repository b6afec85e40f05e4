#include "boundary/status.h"

#include <array>

namespace tolvane {

namespace {

// Indexed by the status number. Codes past the end are ones this table does not
// know, so they are reported as "Unknown" rather than guessed at.
constexpr std::array<std::string_view, 23> kStatusNames = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};

}  // namespace

std::string_view status_name(napi_status status) {
  // Compare as a wide integer: a host may hand back any number, negative included.
  const long long number = static_cast<long long>(status);
  if (number < 0 || number >= static_cast<long long>(kStatusNames.size())) return "Unknown";
  return kStatusNames[static_cast<std::size_t>(number)];
}

}  // namespace tolvane
