// No heap block that the addon frees during a call still holds a password,
// a private key's text or the key it returns: every argument and result text
// is wiped before it is freed, on success and on every failure. Observed by
// replacing operator delete in this program and searching each block it is
// given (glibc's malloc_usable_size gives the block's extent).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/module.h"
#include "fake_host/fake_host.h"

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define TOLVANE_SCAN_FREED_BLOCKS 1
#include <dlfcn.h>
#include <malloc.h>
#endif

namespace {

// What the scan looks for while a call runs, and how often it found it.
struct FreedBlockScan {
  bool active = false;
  std::vector<std::string_view> needles;
  int found = 0;
};
FreedBlockScan scan;

[[maybe_unused]] void inspect_freed(void* block) {
#ifdef TOLVANE_SCAN_FREED_BLOCKS
  if (!scan.active || block == nullptr) return;
  const std::string_view bytes(static_cast<const char*>(block), malloc_usable_size(block));
  for (std::string_view needle : scan.needles) {
    if (bytes.find(needle) != std::string_view::npos) ++scan.found;
  }
#else
  (void)block;
#endif
}

}  // namespace

// The replacements hand every block to the C++ runtime's own functions
// (found with RTLD_NEXT), so that allocation and release stay one pair
// wherever those are replaced in turn, as Valgrind does. A static program
// (the musl build's) has nothing after it to find: these replace the
// runtime's own, and the blocks come from malloc.
#ifdef TOLVANE_SCAN_FREED_BLOCKS
namespace {
template <class Function>
Function next_function(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
void* runtime_new(std::size_t size) {
  static const auto next = next_function<void* (*)(std::size_t)>("_Znwm");
  if (next != nullptr) return next(size);
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void runtime_delete(void* block) noexcept {
  static const auto next = next_function<void (*)(void*)>("_ZdlPv");
  if (next != nullptr) {
    next(block);
  } else {
    std::free(block);
  }
}
}  // namespace

void* operator new(std::size_t size) { return runtime_new(size); }
void* operator new[](std::size_t size) { return runtime_new(size); }
void operator delete(void* block) noexcept {
  inspect_freed(block);
  runtime_delete(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
#endif

namespace {

using fake_host::CallOutcome;
using fake_host::Host;

// A private key sealed with scrypt N = 2^10 (r 8, p 1) under kPassword by
// Node's crypto.
const char kPassword[] = "a password long enough to live on the heap";
const char kDocument[] =
    R"({"version":3,"id":"x","address":"0x","crypto":{"cipher":"aes-256-gcm",)"
    R"("ciphertext":"1e72e98bc909fb806ec121f333dcec42801449881ae0df637261a09e7e07fe06",)"
    R"("cipherparams":{"iv":"090909090909090909090909","tag":"c27bea84b03ac810530907b098f0229a"},)"
    R"("kdf":"scrypt","kdfparams":{"n":1024,"r":8,"p":1,"dklen":32,)"
    R"("salt":"0707070707070707070707070707070707070707070707070707070707070707"}}})";
const char kKey[] = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";

class FreedText : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef TOLVANE_SCAN_FREED_BLOCKS
    GTEST_SKIP() << "freed blocks cannot be searched in this build";
#endif
    exports_ = host.object();
    tolvane::register_operations(host.env(), exports_, tolvane::operations(),
                                 tolvane::Module::kWallet);
  }

  // Calls `name` with string arguments and counts the freed blocks that held
  // any of `secrets` (each searched for whole, and its first and last 16 bytes).
  int dirty_frees(const char* name, const std::vector<std::string>& arguments,
                  const std::vector<std::string_view>& secrets, CallOutcome* outcome) {
    std::vector<napi_value> values;
    for (const std::string& argument : arguments) values.push_back(host.string(argument));
    napi_value function = host.property(exports_, name);
    scan.needles.clear();
    for (std::string_view secret : secrets) {
      scan.needles.push_back(secret.substr(0, 16));
      scan.needles.push_back(secret.substr(secret.size() - 16));
    }
    scan.found = 0;
    scan.active = true;
    *outcome = host.call(function, std::move(values));
    scan.active = false;
    return scan.found;
  }

  Host host;
  napi_value exports_ = nullptr;
};

TEST_F(FreedText, OpeningFreesNoPasswordOrKeyText) {
  CallOutcome outcome;
  EXPECT_EQ(dirty_frees("decryptWallet", {kDocument, kPassword}, {kPassword, kKey}, &outcome), 0);
  ASSERT_EQ(outcome.thrown, nullptr);
  EXPECT_EQ(host.at(outcome.result).text, kKey);

  const std::string wrong = std::string(kPassword) + "!";
  EXPECT_EQ(dirty_frees("decryptWallet", {kDocument, wrong}, {wrong}, &outcome), 0);
  EXPECT_EQ(host.message_of(outcome.thrown), "decrypt failed: authentication failed");
}

TEST_F(FreedText, RefusedImportsFreeNoKeyTextOrPassword) {
  // Refused while decoding (White_Space around, one digit short) and by the
  // scalar check (the group order's neighbourhood: all digits f).
  const std::string short_key = " \t" + std::string(kKey).substr(0, 65) + "\n";
  const std::string invalid_scalar(64, 'f');
  struct Case {
    std::string key_text;
    const char* message;
  };
  for (const Case& c : {Case{short_key, "invalid private key hex: Odd number of digits"},
                        Case{invalid_scalar, "invalid private key: signature error"}}) {
    CallOutcome outcome;
    EXPECT_EQ(
        dirty_frees("importWallet", {c.key_text, kPassword}, {c.key_text, kPassword}, &outcome), 0)
        << c.message;
    EXPECT_EQ(host.message_of(outcome.thrown), c.message);
  }
}

}  // namespace
