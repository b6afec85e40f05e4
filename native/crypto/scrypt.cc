#include "crypto/scrypt.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "crypto/pbkdf2_sha256.h"
#include "crypto/scrypt_memory.h"
#include "crypto/scrypt_romix.h"
#include "crypto/wipe.h"

namespace tolvane {
namespace {

constexpr uint64_t kMaxOutputLength = uint64_t{1} << 37;   // refused from here on
constexpr uint64_t kMaxWorkingArray = uint64_t{1} << 30;   // 1 GiB
constexpr uint64_t kMaxMixingBuffer = uint64_t{16} << 20;  // 16 MiB
constexpr uint64_t kMaxWork = uint64_t{1} << 26;           // N * r * p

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

// a * b, or std::abort() if that does not fit in size_t: sizes that large can
// never be allocated, and running out of memory ends the process.
size_t checked_product(size_t a, size_t b) {
  if (b != 0 && a > SIZE_MAX / b) std::abort();
  return a * b;
}

}  // namespace

bool scrypt_params_valid(unsigned log2_n, uint32_t r, uint32_t p, size_t dklen) {
  if (log2_n > 63 || r < 1 || p < 1 || dklen < 10 || dklen > 64) return false;
  // 128 * r * N < 2^64, that is r * 2^(7 + log2_n) <= 2^64 - 1.
  if (7 + log2_n > 63 || uint64_t{r} > (UINT64_MAX >> (7 + log2_n))) return false;
  const uint64_t rp = uint64_t{r} * p;  // exact: both factors are below 2^32
  if (rp > (UINT64_MAX >> 7)) return false;
  if (uint64_t{log2_n} >= 16 * uint64_t{r}) return false;
  return rp < (uint64_t{1} << 30);
}

bool scrypt_within_limits(unsigned log2_n, uint32_t r, uint32_t p) {
  if (log2_n > 26) return false;  // N alone would exceed the work cap
  const uint64_t n = uint64_t{1} << log2_n;
  const uint64_t rp = uint64_t{r} * p;
  // r < 2^32 and n <= 2^26, so none of these products overflows.
  return 128 * uint64_t{r} * n <= kMaxWorkingArray && 128 * rp <= kMaxMixingBuffer &&
         n * rp <= kMaxWork;
}

bool scrypt(std::span<const uint8_t> password, std::span<const uint8_t> salt, unsigned log2_n,
            uint32_t r, uint32_t p, std::span<uint8_t> out) {
  if (out.empty() || uint64_t{out.size()} >= kMaxOutputLength) return false;
  if (log2_n >= 64 || r == 0 || p == 0) std::abort();  // outside every valid set

  const size_t block_size = checked_product(128, r);
  const size_t mixing_size = checked_product(block_size, p);
  const size_t scratch_size = checked_product(block_size, 2);
  if (log2_n >= sizeof(size_t) * 8) std::abort();
  const size_t array_size = checked_product(block_size, size_t{1} << log2_n);

  // One allocation holds the mixing buffer B and the block-mix scratch.
  constexpr std::align_val_t kAlign{64};
  const size_t buffer_size = mixing_size + scratch_size;
  if (buffer_size < mixing_size) std::abort();
  auto* buffer = static_cast<uint8_t*>(::operator new(buffer_size, kAlign, std::nothrow));
  if (buffer == nullptr) std::abort();
  uint8_t* mixing = buffer;
  auto* scratch = reinterpret_cast<uint32_t*>(buffer + mixing_size);

  pbkdf2_sha256(password, salt, 1, std::span<uint8_t>(mixing, mixing_size));
  const RomixFunction romix = choose_romix();
  const ScryptArray array = scrypt_array_map(array_size);
  for (uint32_t lane = 0; lane < p; ++lane) {
    romix(mixing + lane * block_size, r, log2_n, static_cast<uint32_t*>(array.base), scratch);
  }
  scrypt_array_unmap(array);
  pbkdf2_sha256(password, std::span<const uint8_t>(mixing, mixing_size), 1, out);

  secure_wipe(buffer, buffer_size);
  ::operator delete(buffer, kAlign);
  return true;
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
