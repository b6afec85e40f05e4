// Clearing the stack below a frame after a call that handled secret bytes.
//
// BearSSL's AES key schedules (br_aes_x86ni_ctr_run, and sk_exp on the
// portable path) spill round keys 0 and 1, which for AES-256 are the 32 key
// bytes themselves, into their stack frames, and libsecp256k1 0.2.0 leaves
// the secret scalar's four limbs in its frames the same way. Neither clears
// them, so the bytes stay below the stack pointer after the call returns
// until later calls happen to overwrite them (seconds, in an idle worker).
// Each wrapper of such a call therefore runs the call in a frame of its own
// and then calls scrub_stack from the frame that made it, at the same depth.
#pragma once

#include <cstddef>

namespace tolvane {

// How many bytes below the caller's frame scrub_stack zeroes. The deepest
// stack use measured below the caller of each wrapper
// (tests/native/stack_scrub_test.cc, Linux x86-64, Release; g++ 12 / clang 14):
//   aes256_gcm_seal, aes256_gcm_open on AES-NI and pclmulqdq  1048 / 1016 bytes
//   the same on BearSSL's portable (ct64) code                2304 / 2096
//   secp256k1_valid_secret                                     128 /   96
//   secp256k1_public_key                                      2672 / 2490
//   a whole decrypt_wallet below the boundary                 3768 / 4376
// 16 KiB is about four times the deepest: room for other compilers, debug
// builds and library versions. Zeroing it costs about a microsecond.
inline constexpr size_t kStackScrubBytes = 16 * 1024;

// Zeroes kStackScrubBytes of stack right below the caller's frame, with
// stores the compiler cannot drop, and on x86-64 clears the SSE registers
// (the AES-NI code keeps its round keys there). Never inlined: its own frame
// is the region it clears.
void scrub_stack();

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
// When true, scrub_stack does nothing, so that a test can see what a call
// leaves behind. False by default.
extern bool stack_scrub_disabled;
}  // namespace testing_hooks
#endif

}  // namespace tolvane
