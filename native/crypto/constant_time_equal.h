// Comparing secret-dependent bytes (a MAC against the one computed) without
// a branch or an early exit that tells where they first differ.
#pragma once

#include <cstdint>
#include <span>

namespace tolvane {

// Returns true when `a` and `b` hold the same bytes. Every byte pair is
// compared and folded in before the one result is formed, so the time
// depends only on the lengths; unequal lengths return false at once (lengths
// are public). Allocates nothing.
bool constant_time_equal(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace tolvane
