// StackProbe: what a call leaves in the stack below the frame it was made from.
//
// The region below the stack pointer is painted with a pattern, the call is
// made from the same frame, and the region is copied out: every byte that no
// longer holds the pattern was written by the call (or by what ran under it).
// Painting and copying run in frames of one function at one depth, so both
// see the same bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace tolvane {

inline constexpr size_t kProbeBytes = 64 * 1024;
inline constexpr uint8_t kPaint = 0x5A;

// False where the stack cannot be observed this way: AddressSanitizer moves
// locals to a heap of its own, memcheck marks memory below the stack pointer
// undefined (reading it back is reported), and an emulator's is not the
// target's.
inline bool stack_probe_meaningful() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  return false;
#endif
#endif
  // Under an emulator (the arm64 stage runs these tests under qemu-user,
  // which sets TOLVANE_EMULATED) the readings do not describe the target's
  // stack: a call without the scrub reads as 16 KiB deep.
  if (std::getenv("TOLVANE_EMULATED") != nullptr) return false;
  const char* preload = std::getenv("LD_PRELOAD");
  return preload == nullptr || std::strstr(preload, "vgpreload") == nullptr;
}

// Paints the region (copy null) or copies it into `copy`, lowest address first.
// Reading what an earlier frame left is the point, hence no warning for it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
[[gnu::noinline]] inline void probe_stack(uint8_t* copy) {
  volatile uint8_t region[kProbeBytes];
  if (copy == nullptr) {
    for (size_t i = 0; i < kProbeBytes; ++i) region[i] = kPaint;
  } else {
    for (size_t i = 0; i < kProbeBytes; ++i) copy[i] = region[i];
  }
}
#pragma GCC diagnostic pop

struct StackAfter {
  std::vector<uint8_t> bytes;  // the region, lowest address first

  // How far below the caller's frame the call wrote: from the top of the
  // region down to its lowest changed byte.
  size_t depth() const {
    const auto changed =
        std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != kPaint; });
    return static_cast<size_t>(bytes.end() - changed);
  }

  // The number of bytes that are not zero among the `depth` bytes at the top
  // of the region, leaving out the top `frame` bytes (where the scrubbing
  // routine's own return address and saved registers go).
  size_t nonzero_below(size_t depth, size_t frame) const {
    if (depth <= frame) return 0;
    return static_cast<size_t>(
        std::count_if(bytes.end() - depth, bytes.end() - frame, [](uint8_t b) { return b != 0; }));
  }

  // True when any 8-byte piece of `secret` (at a multiple of 8) is in the
  // region as it is or byte-reversed, as 64-bit limbs of a scalar are stored.
  bool holds_piece_of(std::span<const uint8_t> secret) const {
    for (size_t at = 0; at + 8 <= secret.size(); at += 8) {
      const auto piece = secret.subspan(at, 8);
      std::vector<uint8_t> reversed(piece.rbegin(), piece.rend());
      if (std::search(bytes.begin(), bytes.end(), piece.begin(), piece.end()) != bytes.end() ||
          std::search(bytes.begin(), bytes.end(), reversed.begin(), reversed.end()) !=
              bytes.end()) {
        return true;
      }
    }
    return false;
  }
};

// Paints, runs `call` from this frame, and copies the region out.
template <class Call>
[[gnu::noinline]] StackAfter stack_after(Call&& call) {
  StackAfter after{std::vector<uint8_t>(kProbeBytes)};
  probe_stack(nullptr);
  call();
  probe_stack(after.bytes.data());
  return after;
}

}  // namespace tolvane
