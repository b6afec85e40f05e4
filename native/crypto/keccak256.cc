#include "crypto/keccak256.h"

#include <cstddef>

#include "platform/wipe.h"

namespace tolvane {

namespace {

constexpr size_t kRate = 136;  // bytes absorbed per permutation

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000,
    0x000000000000808b, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
    0x000000000000008a, 0x0000000000000088, 0x0000000080008009, 0x000000008000000a,
    0x000000008000808b, 0x800000000000008b, 0x8000000000008089, 0x8000000000008003,
    0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008};

// Rotation offsets and lane order of the combined rho and pi steps, following
// lane 1 around its orbit of the 24 other lanes.
constexpr unsigned kRho[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                               27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
constexpr unsigned kPi[24] = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                              15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

inline uint64_t rotl(uint64_t x, unsigned n) { return (x << n) | (x >> (64 - n)); }

// Keccak-f[1600]: 24 rounds of theta, rho, pi, chi and iota on 25 lanes.
void keccak_f1600(uint64_t a[25]) {
  for (uint64_t round_constant : kRoundConstants) {
    uint64_t c[5];
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; ++x) {
      uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
    }
    uint64_t carried = a[1];
    for (int i = 0; i < 24; ++i) {
      uint64_t next = a[kPi[i]];
      a[kPi[i]] = rotl(carried, kRho[i]);
      carried = next;
    }
    for (int y = 0; y < 25; y += 5) {
      uint64_t row[5];
      for (int x = 0; x < 5; ++x) row[x] = a[y + x];
      for (int x = 0; x < 5; ++x) a[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
    a[0] ^= round_constant;
  }
}

// XORs `block` (kRate bytes) into the state, lanes read little-endian.
void absorb_block(uint64_t state[25], const uint8_t* block) {
  for (size_t lane = 0; lane < kRate / 8; ++lane) {
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | block[8 * lane + i];
    state[lane] ^= word;
  }
}

}  // namespace

void keccak256(std::span<const uint8_t> in, uint8_t out[32]) {
  uint64_t state[25] = {};
  const uint8_t* next = in.data();
  size_t left = in.size();
  for (; left >= kRate; left -= kRate, next += kRate) {
    absorb_block(state, next);
    keccak_f1600(state);
  }

  // The last, partial block with the padding 0x01 ... 0x80.
  uint8_t last[kRate] = {};
  for (size_t i = 0; i < left; ++i) last[i] = next[i];
  last[left] ^= 0x01;
  last[kRate - 1] ^= 0x80;
  absorb_block(state, last);
  keccak_f1600(state);

  for (int i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>(state[i / 8] >> (8 * (i % 8)));
  secure_wipe(state, sizeof state);
  secure_wipe(last, sizeof last);
}

}  // namespace tolvane
