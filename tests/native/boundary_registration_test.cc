// Registration of the exports against the fake host, including steps the host refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/registration.h"
#include "fake_host/fake_host.h"

namespace {

using fake_host::Host;

const std::vector<std::string> kNames = {"createWallet", "importWallet", "decryptWallet",
                                         "hardenProcess", "getWalletAddress"};
const std::vector<std::string> kNativeNames = {"create_wallet", "import_wallet", "decrypt_wallet",
                                               "harden_process", "get_wallet_address"};

TEST(Registration, SetsFiveNamedFunctionsInTableOrderOnExportsItself) {
  Host host;
  napi_value exports = host.object();
  EXPECT_EQ(tolvane::register_exports(host.env(), exports), exports);
  EXPECT_EQ(host.pending_exception(), nullptr);
  ASSERT_EQ(host.property_names(exports), kNames);
  for (const std::string& name : kNames) {
    napi_value function = host.property(exports, name);
    EXPECT_EQ(host.at(function).kind, napi_function);
    EXPECT_NE(host.at(function).callback, nullptr);
    EXPECT_EQ(host.at(host.property(function, "name")).text, name);
  }
}

// Each entry, its function refused or its property refused: the failure names the
// entry, carries the call's status, and registration still visits every entry and
// returns exports. (Like a real host, the fake refuses further steps while the
// delivered error is pending, so later entries get no property.)
TEST(Registration, RefusedStepIsDeliveredAndRegistrationGoesOn) {
  for (std::size_t failing = 0; failing < kNames.size(); ++failing) {
    for (bool refuse_function : {true, false}) {
      SCOPED_TRACE(kNames[failing] + (refuse_function ? " function" : " property"));
      Host host;
      napi_value exports = host.object();
      if (refuse_function) {
        host.fail("napi_create_function", napi_invalid_arg, static_cast<int>(failing) + 1);
      } else {
        host.fail("napi_set_named_property", napi_object_expected, static_cast<int>(failing) + 1);
      }
      EXPECT_EQ(tolvane::register_exports(host.env(), exports), exports);
      EXPECT_EQ(host.count("napi_create_function"), 5);

      napi_value thrown = host.take_pending_exception();
      ASSERT_NE(thrown, nullptr);
      if (refuse_function) {
        EXPECT_EQ(host.message_of(thrown),
                  "Failed to register function `" + kNativeNames[failing] + "`");
        EXPECT_EQ(host.code_of(thrown), "InvalidArg");
      } else {
        EXPECT_EQ(host.message_of(thrown), "Failed to register export `" + kNames[failing] + "`");
        EXPECT_EQ(host.code_of(thrown), "ObjectExpected");
      }
      EXPECT_EQ(host.property_names(exports),
                std::vector<std::string>(kNames.begin(), kNames.begin() + failing));
    }
  }
}

}  // namespace
