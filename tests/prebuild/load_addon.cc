// Loads a built addon (a .node file) into the fake Node-API host and drives its
// exports the way JavaScript would. It checks the shipped binary itself where
// Node cannot run, such as an aarch64 prebuild under qemu-user: the fake host's
// napi_* functions are exported from this program, so the addon's undefined
// Node-API symbols bind to them when it is opened.
//
// Usage: load_addon ADDON.node   (exit 0 when every check passed, else 1)
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_host/fake_host.h"

namespace {

using fake_host::CallOutcome;
using fake_host::Host;
using Register = napi_value (*)(napi_env, napi_value);

// A key with a published address (the secp256k1 public key's Keccak-256 tail).
constexpr const char kKey[] = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
constexpr const char kAddress[] = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";
constexpr const char kPassword[] = "correct horse battery staple";

const char* const kExports[] = {"createWallet", "importWallet", "decryptWallet", "getWalletAddress",
                                "hardenProcess"};

bool is_lower_hex(const std::string& text, size_t digits) {
  if (text.size() != digits + 2 || text.compare(0, 2, "0x") != 0) return false;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

class Driver {
 public:
  explicit Driver(Register register_module) : register_module_(register_module) {}

  // Registers the module on a fresh exports object; true if all five functions
  // are there and native.
  bool registers() {
    exports_ = host_.object();
    napi_value returned = register_module_(host_.env(), exports_);
    bool ok = check(returned == exports_, "napi_register_module_v1 returned its exports object");
    for (const char* name : kExports) {
      napi_value function = host_.property(exports_, name);
      ok &= check(function != nullptr && host_.at(function).kind == napi_function &&
                      host_.at(function).callback != nullptr,
                  std::string("registered ") + name);
    }
    return ok;
  }

  // Calls an exported function with string arguments, printing how long it took.
  CallOutcome call(const char* name, const std::vector<std::string>& arguments) {
    std::vector<napi_value> values;
    for (const std::string& argument : arguments) values.push_back(host_.string(argument));
    const auto start = std::chrono::steady_clock::now();
    CallOutcome outcome = host_.call(host_.property(exports_, name), values);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("       %s: %.2f s\n", name, took.count());
    return outcome;
  }

  // The string a call returned, or "" after printing why there is none.
  std::string text_of(const CallOutcome& outcome, const char* what) {
    if (outcome.thrown != nullptr) {
      std::printf("       %s threw: %s (%s)\n", what, host_.message_of(outcome.thrown).c_str(),
                  host_.code_of(outcome.thrown).c_str());
      return "";
    }
    if (outcome.result == nullptr || host_.at(outcome.result).kind != napi_string) {
      std::printf("       %s returned no string\n", what);
      return "";
    }
    return host_.at(outcome.result).text;
  }

  bool check(bool passed, const std::string& what) {
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
    failures_ += passed ? 0 : 1;
    return passed;
  }

  void run() {
    if (!registers()) return;

    CallOutcome hardened = call("hardenProcess", {});
    check(hardened.thrown == nullptr && hardened.result != nullptr &&
              host_.at(hardened.result).kind == napi_undefined,
          "hardenProcess() returned undefined");

    const std::string document = text_of(call("importWallet", {kKey, kPassword}), "importWallet");
    if (!check(document.size() > 2 && document.front() == '{' && document.back() == '}',
               "importWallet(known key) gave a JSON document")) {
      return;
    }
    check(text_of(call("getWalletAddress", {document}), "getWalletAddress") == kAddress,
          std::string("getWalletAddress(document) is ") + kAddress);
    check(text_of(call("decryptWallet", {document, kPassword}), "decryptWallet") == kKey,
          "decryptWallet(document, password) gave the known key back");

    const std::string created = text_of(call("createWallet", {kPassword}), "createWallet");
    check(is_lower_hex(text_of(call("getWalletAddress", {created}), "getWalletAddress"), 40),
          "createWallet(password) gave a document with a 0x + 40 hex address");
    check(is_lower_hex(text_of(call("decryptWallet", {created, kPassword}), "decryptWallet"), 64),
          "decryptWallet(created, password) gave 0x + 64 hex digits");

    CallOutcome refused = call("decryptWallet", {document, "wrong password"});
    const bool threw =
        refused.result == nullptr && refused.thrown != nullptr && host_.at(refused.thrown).is_error;
    check(threw && host_.message_of(refused.thrown) == "decrypt failed: authentication failed" &&
              host_.code_of(refused.thrown) == "GenericFailure",
          "decryptWallet(document, wrong password) threw \"decrypt failed: authentication "
          "failed\" with code GenericFailure");
    check(host_.live_references() == 0, "no Node-API reference left behind");
  }

  int failures() const { return failures_; }

 private:
  Register register_module_;
  Host host_;
  napi_value exports_ = nullptr;
  int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ADDON.node\n", argv[0]);
    return 2;
  }
  // RTLD_NOW: a Node-API function that the fake host lacks fails here, by name.
  void* addon = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (addon == nullptr) {
    std::printf("FAIL dlopen: %s\n", dlerror());
    return 1;
  }
  auto register_module = reinterpret_cast<Register>(dlsym(addon, "napi_register_module_v1"));
  if (register_module == nullptr) {
    std::printf("FAIL napi_register_module_v1 not exported: %s\n", dlerror());
    return 1;
  }
  std::printf("ok   loaded %s\n", argv[1]);
  Driver driver(register_module);
  driver.run();
  std::printf("load_addon: %s\n", driver.failures() == 0 ? "all checks passed" : "FAILED");
  return driver.failures() == 0 ? 0 : 1;
}
