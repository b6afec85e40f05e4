// Registration of operation tables against the fake host, including steps the
// host refuses: the wallet module's rows of the addon's table, and a second
// table of other shapes that goes through the same machinery.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "boundary/module.h"
#include "fake_host/fake_host.h"

namespace {

using fake_host::CallOutcome;
using fake_host::Host;
using tolvane::ArgumentStrings;
using tolvane::CallbackEntry;
using tolvane::DerivationMonitor;
using tolvane::Disclosure;
using tolvane::Module;
using tolvane::Operation;
using tolvane::OperationOutcome;
using tolvane::OperationValue;

// A second module's table: a two-argument function whose second argument is
// secret, and one of no arguments that always fails.
OperationOutcome run_join(ArgumentStrings& arguments, DerivationMonitor*) {
  std::string joined(arguments[0].view());
  joined += arguments[1].view();
  return OperationValue(std::move(joined));
}

OperationOutcome run_refuse(ArgumentStrings&, DerivationMonitor*) {
  return tolvane::fail("refused by the table");
}

uint64_t no_memory(const ArgumentStrings&) { return 0; }

// Rows of another module, and one that is no function, are left out.
constexpr Operation kSecondTable[] = {
    {"elsewhere", "elsewhere", Module::kWallet, true, true, 0, {}, run_refuse, no_memory},
    {"join",
     "join_texts",
     Module::kSession,
     true,
     true,
     2,
     {Disclosure::kFull, Disclosure::kKindOnly},
     run_join,
     no_memory},
    {"taskOnly", "task_only", Module::kSession, false, true, 0, {}, run_refuse, no_memory},
    {"refuse",
     "refuse_always",
     Module::kSession,
     true,
     false,
     0,
     {Disclosure::kKindOnly, Disclosure::kKindOnly},
     run_refuse,
     no_memory},
};

// An entry that makes its calls itself (as the signer's do, whose arguments
// and results are not strings).
napi_value own_callback(napi_env, napi_callback_info) { return nullptr; }
constexpr CallbackEntry kOwnCallbackTable[] = {{"raw", "raw_call", own_callback}};

struct Table {
  const char* label;
  std::span<const Operation> entries;
  Module module;
  std::vector<std::string> names;
  std::vector<std::string> native_names;
};

const Table kTables[] = {
    {"wallet",
     tolvane::operations(),
     Module::kWallet,
     {"createWallet", "importWallet", "decryptWallet", "hardenProcess", "getWalletAddress"},
     {"create_wallet", "import_wallet", "decrypt_wallet", "harden_process", "get_wallet_address"}},
    {"second", kSecondTable, Module::kSession, {"join", "refuse"}, {"join_texts", "refuse_always"}},
};

TEST(Registration, SetsEachEntrysNamedFunctionInTableOrderOnExportsItself) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.label);
    Host host;
    napi_value exports = host.object();
    EXPECT_EQ(tolvane::register_operations(host.env(), exports, table.entries, table.module),
              exports);
    EXPECT_EQ(host.pending_exception(), nullptr);
    ASSERT_EQ(host.property_names(exports), table.names);
    for (const std::string& name : table.names) {
      napi_value function = host.property(exports, name);
      EXPECT_EQ(host.at(function).kind, napi_function);
      EXPECT_NE(host.at(function).callback, nullptr);
      EXPECT_EQ(host.at(host.property(function, "name")).text, name);
    }
  }
}

TEST(Registration, AnEntryWithItsOwnCallbackGetsItWithTheEntryAsData) {
  Host host;
  napi_value exports = host.object();
  tolvane::register_callbacks(host.env(), exports, kOwnCallbackTable);
  napi_value function = host.property(exports, "raw");
  EXPECT_EQ(host.at(function).callback, own_callback);
  EXPECT_EQ(host.at(function).data, static_cast<const void*>(&kOwnCallbackTable[0]));
}

// Each entry of each table, its function refused or its property refused: the
// failure names the entry and carries the call's status, and registration goes
// on through every entry and returns exports. (Like a real host, the fake
// refuses further steps while the delivered error is pending, so later entries
// get no property.)
TEST(Registration, RefusedStepIsDeliveredAndRegistrationGoesOn) {
  for (const Table& table : kTables) {
    for (std::size_t failing = 0; failing < table.names.size(); ++failing) {
      for (bool refuse_function : {true, false}) {
        SCOPED_TRACE(std::string(table.label) + " " + table.names[failing] +
                     (refuse_function ? " function" : " property"));
        Host host;
        napi_value exports = host.object();
        if (refuse_function) {
          host.fail("napi_create_function", napi_invalid_arg, static_cast<int>(failing) + 1);
        } else {
          host.fail("napi_set_named_property", napi_object_expected, static_cast<int>(failing) + 1);
        }
        EXPECT_EQ(tolvane::register_operations(host.env(), exports, table.entries, table.module),
                  exports);
        EXPECT_EQ(host.count("napi_create_function"), static_cast<int>(table.names.size()));

        napi_value thrown = host.take_pending_exception();
        ASSERT_NE(thrown, nullptr);
        if (refuse_function) {
          EXPECT_EQ(host.message_of(thrown),
                    "Failed to register function `" + table.native_names[failing] + "`");
          EXPECT_EQ(host.code_of(thrown), "InvalidArg");
        } else {
          EXPECT_EQ(host.message_of(thrown),
                    "Failed to register export `" + table.names[failing] + "`");
          EXPECT_EQ(host.code_of(thrown), "ObjectExpected");
        }
        EXPECT_EQ(host.property_names(exports),
                  std::vector<std::string>(table.names.begin(), table.names.begin() + failing));
      }
    }
  }
}

// Two tables registered side by side: each function runs its own entry, with
// that entry's argument count and disclosure, and fails the way the wallet
// functions fail.
TEST(Registration, FunctionsOfTwoTablesRunTheirOwnEntries) {
  Host host;
  napi_value wallet = host.object();
  napi_value second = host.object();
  tolvane::register_operations(host.env(), wallet, tolvane::operations(), Module::kWallet);
  tolvane::register_operations(host.env(), second, kSecondTable, Module::kSession);
  auto call = [&](napi_value exports, const char* name, std::vector<napi_value> arguments) {
    return host.call(host.property(exports, name), std::move(arguments));
  };
  auto expect_error = [&](const CallOutcome& outcome, const char* code, const char* message) {
    EXPECT_EQ(outcome.result, nullptr);
    ASSERT_NE(outcome.thrown, nullptr);
    EXPECT_EQ(host.code_of(outcome.thrown), code);
    EXPECT_EQ(host.message_of(outcome.thrown), message);
  };

  CallOutcome joined = call(second, "join", {host.string("ab"), host.string("cd")});
  ASSERT_EQ(joined.thrown, nullptr);
  EXPECT_EQ(host.at(joined.result).text, "abcd");
  expect_error(call(second, "refuse", {}), "GenericFailure", "refused by the table");
  expect_error(call(second, "join", {host.number("7"), host.string("cd")}), "StringExpected",
               "Failed to convert JavaScript value `Number 7 ` into std::string");
  expect_error(call(second, "join", {host.string("ab"), host.number("7")}), "StringExpected",
               "Failed to convert JavaScript value `Number` into std::string");
  host.fail("napi_get_cb_info", napi_invalid_arg);
  expect_error(call(second, "refuse", {}), "InvalidArg",
               "Failed to initialize napi function call.");

  // The wallet's first argument slots: a secret one and a document one.
  expect_error(call(wallet, "createWallet", {host.number("7")}), "StringExpected",
               "Failed to convert JavaScript value `Number` into std::string");
  expect_error(call(wallet, "getWalletAddress", {host.number("7")}), "StringExpected",
               "Failed to convert JavaScript value `Number 7 ` into std::string");
  EXPECT_EQ(host.live_references(), 0);
}

}  // namespace
