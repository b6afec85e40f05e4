#include "crypto/scrypt.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "crypto/pbkdf2_sha256.h"
#include "crypto/scrypt_core.h"
#include "crypto/scrypt_memory.h"
#include "crypto/scrypt_page_in.h"
#include "crypto/scrypt_romix.h"
#include "platform/wipe.h"

namespace tolvane {
namespace {

constexpr uint64_t kMaxOutputLength = uint64_t{1} << 37;  // refused from here on

#ifdef TOLVANE_TEST_HOOKS
RomixFunction forced_romix = nullptr;
#endif

// The mixing core for this call: the process's (crypto/scrypt_core.h).
// arm64 has only the portable core: the whole state fits in its registers
// and a step is an add and an EOR with a rotated operand, where NEON, without
// a vector rotate, would chain four dependent vector operations.
Result<RomixFunction> choose_romix() {
#ifdef TOLVANE_TEST_HOOKS
  if (forced_romix != nullptr) return forced_romix;
#endif
  const Result<ScryptCoreChoice>& choice = scrypt_process_core();
  if (!choice) return fail(choice.error());
  return scrypt_core_function(choice.value().core);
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
Status aborted() { return fail("scrypt failed: aborted"); }

// One stage of a derivation that `whole` (may be null) watches: maps the
// stage's fractions into [start, start + width) of the whole. While the
// working array is faulted in beside the derivation, the stage also stops
// when that finds the memory missing.
class StageMonitor final : public DerivationMonitor {
 public:
  StageMonitor(DerivationMonitor* whole, const ArrayPageIn* page_in, double start, double width)
      : whole_(whole), page_in_(page_in), start_(start), width_(width) {}

  bool proceed(double fraction) noexcept override {
    if (page_in_ != nullptr && page_in_->out_of_memory()) return false;
    return whole_ == nullptr || whole_->proceed(start_ + fraction * width_);
  }

 private:
  DerivationMonitor* whole_;
  const ArrayPageIn* page_in_;
  double start_;
  double width_;
};

// The weight of one SHA-256 block of the PBKDF2 stages in Salsa20/8 blocks,
// the unit of the progress fractions: roughly what BearSSL's SHA-256 costs
// against one Salsa20/8 core.
constexpr double kShaBlockWeight = 4.0;
// The weight of faulting in 64 bytes of memory ahead of use, in the same unit.
constexpr double kPageInWeight = 0.25;

}  // namespace

Status scrypt(std::span<const uint8_t> password, std::span<const uint8_t> salt, unsigned log2_n,
              uint32_t r, uint32_t p, std::span<uint8_t> out, DerivationMonitor* monitor) {
  if (out.empty() || uint64_t{out.size()} >= kMaxOutputLength) {
    return fail("scrypt failed: invalid output buffer length");
  }
  if (log2_n >= 64 || r == 0 || p == 0) std::abort();  // outside every valid set
  if (log2_n >= sizeof(size_t) * 8) return out_of_memory();

  Result<RomixFunction> romix = choose_romix();
  if (!romix) return std::move(romix).take_failure();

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
  // The working array is faulted in ahead only for a derivation that runs
  // alone: each piece holds the process's memory-map lock, so concurrent
  // derivations, whose own mapping and unmapping must wait for it, would
  // queue behind one another (eight at once took 2.5 to 3.6 times one,
  // against 1.1 to 1.5 when each faults its pages in as it goes). It is
  // faulted in on a thread beside this one (crypto/scrypt_page_in.h) while
  // the first stages run, or here first where no thread can be had. The
  // buffers are always faulted in here: every page of them is written
  // anyway, and a derivation stopped early then wipes memory that is
  // already there.
  ArrayPageIn page_in;
  const bool alongside = region->alone && page_in.start(*region);
  const bool region_here = region->alone && !alongside;
  // Once started, the page-in threads hold the array too and the last one
  // out unmaps it: a derivation that stops lets go without waiting for them,
  // one that wrote the whole array waits (they have nothing left by then).
  const auto release_region = [&](bool written) {
    if (!alongside) {
      scrypt_array_unmap(*region);
    } else if (written) {
      page_in.finish();
    } else {
      page_in.release();
    }
  };

  // The stages share the monitor's fractions by their work: faulting in the
  // memory (when done here), the first PBKDF2 stage, ROMix and the last
  // PBKDF2 stage. A PBKDF2 stage over a mixing buffer of r * p = 2^17 blocks
  // runs for a quarter of a second, and faulting in a gigabyte that the host
  // took back for seconds, so every stage is watched.
  const uint64_t lane_steps = uint64_t{2} << log2_n;  // below 2^64: log2_n <= 63 - 7
  const auto page_in_work = [](size_t bytes) {
    return kPageInWeight * static_cast<double>(bytes) / 64;
  };
  const double region_work = region_here ? page_in_work(region->mapped_size) : 0;
  const double buffers_work = page_in_work(buffers->mapped_size);
  const double expand_work =
      kShaBlockWeight * static_cast<double>(pbkdf2_sha256_blocks(salt.size(), 1, *mixing_size));
  const double mix_work = static_cast<double>(lane_steps) * 2 * r * p;
  const double condense_work =
      kShaBlockWeight * static_cast<double>(pbkdf2_sha256_blocks(*mixing_size, 1, out.size()));
  const double all_work = region_work + buffers_work + expand_work + mix_work + condense_work;
  // Once ROMix is done the array is all there, whatever the thread found.
  const ArrayPageIn* beside = alongside ? &page_in : nullptr;
  double start = 0;
  const auto stage = [&](double work, const ArrayPageIn* memory) {
    const StageMonitor next(monitor, memory, start, work / all_work);
    start += work / all_work;
    return next;
  };
  StageMonitor page_in_region = stage(region_work, nullptr);
  StageMonitor page_in_buffers = stage(buffers_work, beside);
  StageMonitor expand = stage(expand_work, beside);
  StageMonitor mix = stage(mix_work, beside);
  StageMonitor condense = stage(condense_work, nullptr);
  // A stage is watched when the caller watches, or to hear of missing memory.
  const auto watched = [monitor, alongside](StageMonitor& part) -> DerivationMonitor* {
    return monitor != nullptr || alongside ? &part : nullptr;
  };

  ArrayFill filled =
      region_here ? scrypt_array_fill(*region, watched(page_in_region)) : ArrayFill::kFilled;
  if (filled == ArrayFill::kFilled) filled = scrypt_array_fill(*buffers, watched(page_in_buffers));
  if (filled != ArrayFill::kFilled) {
    scrypt_array_unmap(*buffers);
    release_region(false);
    return filled == ArrayFill::kOutOfMemory ? out_of_memory() : aborted();
  }

  auto* array = static_cast<uint32_t*>(region->base);
  uint8_t* buffer = static_cast<uint8_t*>(buffers->base);
  uint8_t* mixing = buffer;
  auto* scratch = reinterpret_cast<uint32_t*>(buffer + *mixing_size);

  bool completed =
      pbkdf2_sha256(password, salt, 1, std::span<uint8_t>(mixing, *mixing_size), watched(expand))
          .ok();
  RomixWatch watch{watched(mix), 0, lane_steps * p, monitor_interval_mask(2 * uint64_t{r})};
  for (uint32_t lane = 0; lane < p && completed; ++lane) {
    watch.before = lane * lane_steps;
    completed = romix.value()(mixing + lane * block_size, r, log2_n, array, scratch, watch);
  }
  // B and the scratch determine the key with one cheap PBKDF2 round: wiped.
  // V is only unmapped (the reason is at scrypt_array_unmap).
  const auto discard_buffers = [&] {
    secure_wipe(buffer, *buffer_size);
    scrypt_array_unmap(*buffers);
  };
  if (!completed) {
    // What the threads found is read first: a derivation stopped for want of
    // memory fails as out of memory. The buffers go before the array, whose
    // last holder may be a page-in thread: unmapping a gigabyte holds the
    // process's memory-map lock for some 15 ms, which the buffers' unmapping
    // would otherwise wait out.
    const bool memory_missing = page_in.out_of_memory();
    discard_buffers();
    release_region(false);
    return memory_missing ? out_of_memory() : aborted();
  }
  release_region(true);
  completed = pbkdf2_sha256(password, std::span<const uint8_t>(mixing, *mixing_size), 1, out,
                            watched(condense))
                  .ok();
  discard_buffers();
  return completed ? Status{} : aborted();
}

#ifdef TOLVANE_TEST_HOOKS
bool testing_hooks::scrypt_force_core(std::optional<ScryptCore> core) {
  RomixFunction romix = core ? scrypt_core_function(*core) : nullptr;
  if (core && romix == nullptr) return false;
  forced_romix = romix;
  return true;
}
#endif

}  // namespace tolvane
