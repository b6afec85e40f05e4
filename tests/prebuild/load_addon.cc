// Loads the two built modules (.node files) into the fake Node-API host and
// drives their exports the way JavaScript would. It checks the shipped
// binaries themselves where Node cannot run, such as the aarch64 prebuilds
// under qemu-user: the fake host's napi_* functions are exported from this
// program, so each module's undefined Node-API symbols bind to them when it is
// opened. Both modules register in the one host, as they would in one Node.js
// environment.
//
// Usage: load_addon WALLET.node SESSION.node
//   (tolvane_vault.node and tolvane_vault_session.node; exit 0 when every
//   check passed, else 1)
//
// On Windows (tests/windows/dll_host.cc) the same checks run from a DLL that
// holds the fake host, its napi_* functions among the DLL's exports, loaded
// by a program that exports none: a host whose Node-API lives in a DLL. With
// "--missing NAME" first, the DLL was built without NAME (it exports the
// function under another name), and both modules must refuse to register
// with an Error that names it.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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
constexpr const char kNewPassword[] = "a new password";
constexpr const char kAuthenticationFailed[] = "decrypt failed: authentication failed";

// Each module's export table, in table order.
const std::vector<std::string> kWalletExports = {"createWallet", "importWallet", "decryptWallet",
                                                 "hardenProcess", "getWalletAddress"};
const std::vector<std::string> kSessionExports = {
    "changePassword", "importKeystoreV3", "exportKeystoreV3", "unlockSigner",   "signDigest",
    "signMessage",    "lockSigner",       "createTaskPool",   "setTaskThreads", "setTaskMemory",
    "runTask",        "abortTask",        "closeTaskPool"};

bool is_lower_hex(const std::string& text, size_t digits) {
  if (text.size() != digits + 2 || text.compare(0, 2, "0x") != 0) return false;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

#if defined(_WIN32)
void* open_module(const char* file) { return LoadLibraryA(file); }
void* module_symbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
std::string module_error() { return "error " + std::to_string(GetLastError()); }
#else
// RTLD_NOW: a Node-API function that the fake host lacks fails here, by name.
void* open_module(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }
void* module_symbol(void* module, const char* name) { return dlsym(module, name); }
std::string module_error() { return dlerror(); }
#endif

class Driver {
 public:
  // Opens `file` and registers it on a fresh exports object; the object, or
  // null if the module did not load or does not export exactly `names` as
  // native functions.
  napi_value open(const char* file, const std::vector<std::string>& names) {
    void* module = open_module(file);
    if (!check(module != nullptr, std::string("open ") + file)) {
      std::printf("       %s\n", module_error().c_str());
      return nullptr;
    }
    auto register_module =
        reinterpret_cast<Register>(module_symbol(module, "napi_register_module_v1"));
    if (!check(register_module != nullptr, std::string("napi_register_module_v1 in ") + file)) {
      return nullptr;
    }
    napi_value exports = host_.object();
    bool ok = check(register_module(host_.env(), exports) == exports,
                    "napi_register_module_v1 returned its exports object");
    const std::vector<std::string> registered = host_.property_names(exports);
    ok &= check(registered == names,
                "exports are exactly " + joined(names) +
                    (registered == names ? "" : " (got " + joined(registered) + ")"));
    for (const std::string& name : registered) {
      napi_value function = host_.property(exports, name);
      ok &=
          check(host_.at(function).kind == napi_function && host_.at(function).callback != nullptr,
                name + " is a native function");
    }
    return ok ? exports : nullptr;
  }

  // Calls an exported function with string arguments, printing how long it took.
  CallOutcome call(napi_value exports, const char* name,
                   const std::vector<std::string>& arguments) {
    std::vector<napi_value> values;
    for (const std::string& argument : arguments) values.push_back(host_.string(argument));
    const auto start = std::chrono::steady_clock::now();
    CallOutcome outcome = host_.call(host_.property(exports, name), values);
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

  // True if the call threw an Error with exactly this message and code
  // GenericFailure.
  bool refused(const CallOutcome& outcome, const char* message) {
    return outcome.result == nullptr && outcome.thrown != nullptr &&
           host_.at(outcome.thrown).is_error && host_.message_of(outcome.thrown) == message &&
           host_.code_of(outcome.thrown) == "GenericFailure";
  }

  bool check(bool passed, const std::string& what) {
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
    failures_ += passed ? 0 : 1;
    return passed;
  }

  void run(const char* wallet_file, const char* session_file) {
    napi_value wallet = open(wallet_file, kWalletExports);
    if (wallet == nullptr) return;

    CallOutcome hardened = call(wallet, "hardenProcess", {});
    check(hardened.thrown == nullptr && hardened.result != nullptr &&
              host_.at(hardened.result).kind == napi_undefined,
          "hardenProcess() returned undefined");

    const std::string document =
        text_of(call(wallet, "importWallet", {kKey, kPassword}), "importWallet");
    if (!check(document.size() > 2 && document.front() == '{' && document.back() == '}',
               "importWallet(known key) gave a JSON document")) {
      return;
    }
    check(text_of(call(wallet, "getWalletAddress", {document}), "getWalletAddress") == kAddress,
          std::string("getWalletAddress(document) is ") + kAddress);
    check(text_of(call(wallet, "decryptWallet", {document, kPassword}), "decryptWallet") == kKey,
          "decryptWallet(document, password) gave the known key back");

    const std::string created = text_of(call(wallet, "createWallet", {kPassword}), "createWallet");
    const std::string created_address =
        text_of(call(wallet, "getWalletAddress", {created}), "getWalletAddress");
    check(is_lower_hex(created_address, 40),
          "createWallet(password) gave a document with a 0x + 40 hex address");
    const std::string created_key =
        text_of(call(wallet, "decryptWallet", {created, kPassword}), "decryptWallet");
    check(is_lower_hex(created_key, 64),
          "decryptWallet(created, password) gave 0x + 64 hex digits");

    check(
        refused(call(wallet, "decryptWallet", {document, "wrong password"}), kAuthenticationFailed),
        std::string("decryptWallet(document, wrong password) threw \"") + kAuthenticationFailed +
            "\" with code GenericFailure");

    // One changePassword: an open and a seal at N = 2^18, seconds under qemu.
    napi_value session = open(session_file, kSessionExports);
    if (session != nullptr && !created_key.empty()) {
      const std::string changed = text_of(
          call(session, "changePassword", {created, kPassword, kNewPassword}), "changePassword");
      check(changed.size() > 2 && changed.front() == '{' && changed != created,
            "changePassword(created, password, new password) gave a new JSON document");
      check(text_of(call(wallet, "getWalletAddress", {changed}), "getWalletAddress") ==
                created_address,
            "the new document has the created document's address");
      check(text_of(call(wallet, "decryptWallet", {changed, kNewPassword}), "decryptWallet") ==
                created_key,
            "decryptWallet(new document, new password) gave the created key");
      check(refused(call(wallet, "decryptWallet", {changed, kPassword}), kAuthenticationFailed),
            std::string("decryptWallet(new document, old password) threw \"") +
                kAuthenticationFailed + "\"");
    }
    check(host_.live_references() == 0, "no Node-API reference left behind");
  }

  // Registers `file` in a host that lacks the function `missing`: the
  // registration must return null, register nothing and leave an Error
  // pending with the code ERR_TOLVANE_NODE_API_MISSING that names it.
  void refused_registration(const char* file, const std::string& missing) {
    void* module = open_module(file);
    if (!check(module != nullptr, std::string("open ") + file)) return;
    auto register_module =
        reinterpret_cast<Register>(module_symbol(module, "napi_register_module_v1"));
    if (!check(register_module != nullptr, std::string("napi_register_module_v1 in ") + file)) {
      return;
    }
    napi_value exports = host_.object();
    check(register_module(host_.env(), exports) == nullptr,
          "napi_register_module_v1 returned null without " + missing);
    check(host_.property_names(exports).empty(), "nothing was registered");
    napi_value thrown = host_.take_pending_exception();
    const std::string message = thrown != nullptr ? host_.message_of(thrown) : "";
    std::printf("       %s\n", message.c_str());
    check(thrown != nullptr && host_.at(thrown).is_error &&
              host_.code_of(thrown) == "ERR_TOLVANE_NODE_API_MISSING" &&
              message.find(" " + missing + " ") != std::string::npos,
          "an Error with code ERR_TOLVANE_NODE_API_MISSING names " + missing);
  }

  int failures() const { return failures_; }

 private:
  Host host_;
  int failures_ = 0;
};

}  // namespace

#if defined(TOLVANE_LOAD_ADDON_LIBRARY)
extern "C" __declspec(dllexport) int load_addon_main(int argc, char** argv) {
#else
int main(int argc, char** argv) {
#endif
  const bool missing = argc == 5 && std::string(argv[1]) == "--missing";
  if (argc != 3 && !missing) {
    std::fprintf(stderr, "usage: %s [--missing NAME] WALLET.node SESSION.node\n", argv[0]);
    return 2;
  }
  Driver driver;
  if (missing) {
    driver.refused_registration(argv[3], argv[2]);
    driver.refused_registration(argv[4], argv[2]);
  } else {
    driver.run(argv[1], argv[2]);
  }
  std::printf("load_addon: %s\n", driver.failures() == 0 ? "all checks passed" : "FAILED");
  return driver.failures() == 0 ? 0 : 1;
}
