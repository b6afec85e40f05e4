#include "crypto/scrypt.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "crypto/pbkdf2_sha256.h"
#include "crypto/scrypt_memory.h"
#include "crypto/scrypt_romix.h"
#include "platform/wipe.h"

namespace tolvane {
namespace {

constexpr uint64_t kMaxOutputLength = uint64_t{1} << 37;  // refused from here on

// The mixing core that a normal call uses on this build and CPU. arm64 runs
// the portable core: the whole state fits in its registers and a step is an
// add and an EOR with a rotated operand, where NEON, without a vector rotate,
// would chain four dependent vector operations.
RomixFunction automatic_romix() {
#if defined(TOLVANE_SCRYPT_HAVE_SSE2)
  return scrypt_romix_sse2;
#else
  return scrypt_romix_portable;
#endif
}

#ifdef TOLVANE_TEST_HOOKS
RomixFunction forced_romix = nullptr;
#endif

// The mixing core for this call.
RomixFunction choose_romix() {
#ifdef TOLVANE_TEST_HOOKS
  if (forced_romix != nullptr) return forced_romix;
#endif
  return automatic_romix();
}

// a * b, or nothing if that does not fit in size_t: a size that large can
// never be mapped, so the call fails as out of memory.
std::optional<size_t> checked_product(size_t a, size_t b) {
  if (b != 0 && a > SIZE_MAX / b) return std::nullopt;
  return a * b;
}

// a + b, or nothing if that does not fit in size_t.
std::optional<size_t> checked_sum(size_t a, size_t b) {
  if (a > SIZE_MAX - b) return std::nullopt;
  return a + b;
}

Status out_of_memory() { return fail("scrypt failed: out of memory"); }

}  // namespace

Status scrypt(std::span<const uint8_t> password, std::span<const uint8_t> salt, unsigned log2_n,
              uint32_t r, uint32_t p, std::span<uint8_t> out, DerivationMonitor* monitor) {
  if (out.empty() || uint64_t{out.size()} >= kMaxOutputLength) {
    return fail("scrypt failed: invalid output buffer length");
  }
  if (log2_n >= 64 || r == 0 || p == 0) std::abort();  // outside every valid set
  if (log2_n >= sizeof(size_t) * 8) return out_of_memory();

  const size_t block_size = 128 * size_t{r};  // below 2^39: r < 2^32
  const std::optional<size_t> array_size = checked_product(block_size, size_t{1} << log2_n);
  const std::optional<size_t> mixing_size = checked_product(block_size, p);
  if (!array_size || !mixing_size) return out_of_memory();
  const size_t scratch_size = 2 * block_size;
  // Two mappings: the working array V, then the mixing buffer B and the
  // block-mix scratch. All of it is derived from the password, so all of it
  // stays out of core dumps and forked children. Apart, V keeps its exact
  // size (a whole number of huge pages for N = 2^18), where the few KiB of B
  // after it would cost another 2 MiB huge page of memory per derivation.
  const std::optional<size_t> buffer_size = checked_sum(*mixing_size, scratch_size);
  if (!buffer_size) return out_of_memory();
  const std::optional<ScryptArray> region = scrypt_array_map(*array_size);
  if (!region) return out_of_memory();
  const std::optional<ScryptArray> buffers = scrypt_array_map(*buffer_size);
  if (!buffers) {
    scrypt_array_unmap(*region);
    return out_of_memory();
  }

  auto* array = static_cast<uint32_t*>(region->base);
  uint8_t* buffer = static_cast<uint8_t*>(buffers->base);
  uint8_t* mixing = buffer;
  auto* scratch = reinterpret_cast<uint32_t*>(buffer + *mixing_size);

  pbkdf2_sha256(password, salt, 1, std::span<uint8_t>(mixing, *mixing_size));
  const RomixFunction romix = choose_romix();
  const uint64_t lane_steps = uint64_t{2} << log2_n;  // below 2^64: log2_n <= 63 - 7
  RomixWatch watch{monitor, 0, lane_steps * p, monitor_interval_mask(2 * uint64_t{r})};
  bool completed = true;
  for (uint32_t lane = 0; lane < p && completed; ++lane) {
    watch.before = lane * lane_steps;
    completed = romix(mixing + lane * block_size, r, log2_n, array, scratch, watch);
  }
  if (completed) pbkdf2_sha256(password, std::span<const uint8_t>(mixing, *mixing_size), 1, out);

  // B and the scratch determine the key with one cheap PBKDF2 round: wiped.
  // V is only unmapped (the reason is at scrypt_array_unmap).
  secure_wipe(buffer, *buffer_size);
  scrypt_array_unmap(*buffers);
  scrypt_array_unmap(*region);
  if (!completed) return fail("scrypt failed: aborted");
  return {};
}

#ifdef TOLVANE_TEST_HOOKS
bool testing_hooks::scrypt_force_core(ScryptCore core) {
  RomixFunction romix = nullptr;
  switch (core) {
    case ScryptCore::kAuto:
      break;
    case ScryptCore::kPortable:
      romix = scrypt_romix_portable;
      break;
    case ScryptCore::kSse2:
#if defined(TOLVANE_SCRYPT_HAVE_SSE2)
      romix = scrypt_romix_sse2;
      break;
#else
      return false;
#endif
  }
  forced_romix = romix;
  return true;
}
#endif

}  // namespace tolvane
