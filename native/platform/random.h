// The operating system's random source, the only source of random bytes.
//
// There is no generator of our own and no seeding: every byte comes straight
// from getentropy (BCryptGenRandom with the system-preferred generator on
// Windows). If the source fails, the process ends, so no caller can
// ever go on with fewer or weaker bytes.
#pragma once

#include <cstdint>
#include <span>

namespace tolvane {

// Fills `out` with bytes from the operating system's random source, asking it
// for at most 256 bytes per call. Returns only when every byte was filled;
// a failure of the source ends the process (std::abort).
// out: the buffer to fill (any length, 0 included).
void random_bytes(std::span<uint8_t> out);

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
// Null unless a test sets it. Called once per random_bytes call, after the
// whole buffer was filled, with that buffer: a test can record the size and
// order of draws, inspect other state at that moment, or overwrite the bytes
// to substitute a draw of its own.
extern void (*on_random_draw)(std::span<uint8_t> filled);
}  // namespace testing_hooks
#endif

}  // namespace tolvane
