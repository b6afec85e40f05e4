// Calls of the exported functions against the fake host: argument intake, value
// descriptions and result delivery where the host fails or JavaScript throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boundary/module.h"
#include "fake_host/fake_host.h"
#include "fixtures/native/keystore_documents.h"

namespace {

using fake_host::CallOutcome;
using fake_host::Host;

class Call : public ::testing::Test {
 protected:
  void SetUp() override {
    exports_ = host.object();
    tolvane::register_operations(host.env(), exports_, tolvane::operations(),
                                 tolvane::Module::kWallet);
    host.clear_calls();
  }

  CallOutcome call(const char* name, std::vector<napi_value> arguments) {
    return host.call(host.property(exports_, name), std::move(arguments));
  }

  // Expects the call to have thrown a new Error with this code and message.
  void expect_error(const CallOutcome& outcome, const std::string& code,
                    const std::string& message) {
    EXPECT_EQ(outcome.result, nullptr);
    ASSERT_NE(outcome.thrown, nullptr);
    EXPECT_TRUE(host.at(outcome.thrown).is_error);
    EXPECT_EQ(host.code_of(outcome.thrown), code);
    EXPECT_EQ(host.message_of(outcome.thrown), message);
    EXPECT_EQ(host.live_references(), 0);
  }

  bool called(const char* name) {
    return std::count(host.calls().begin(), host.calls().end(), name) > 0;
  }

  Host host;
  napi_value exports_ = nullptr;
};

TEST_F(Call, RefusedArgumentFetchStopsTheCall) {
  host.fail("napi_get_cb_info", napi_invalid_arg);
  expect_error(call("importWallet", {host.string("k"), host.string("pw")}), "InvalidArg",
               "Failed to initialize napi function call.");
  EXPECT_FALSE(called("napi_get_value_string_utf8"));
}

TEST_F(Call, SecretArgumentIsNamedByKindWithoutTouchingTheValue) {
  napi_value secret = host.object(std::string("{\"pw\":1}"));
  host.at(secret).getters["name"] = [](Host& h, const std::vector<napi_value>&) {
    return h.string("never read");
  };
  expect_error(call("createWallet", {secret}), "StringExpected",
               "Failed to convert JavaScript value `Object` into std::string");
  expect_error(call("importWallet", {host.string("k"), host.function("f")}), "StringExpected",
               "Failed to convert JavaScript value `Function` into std::string");
  for (const char* runs_or_reads : {"napi_coerce_to_string", "napi_get_global",
                                    "napi_get_named_property", "napi_call_function"}) {
    EXPECT_FALSE(called(runs_or_reads)) << runs_or_reads;
  }
}

TEST_F(Call, FailedByteCopyAfterLengthIsReportedAsNapiConversion) {
  host.fail("napi_get_value_string_utf8", napi_invalid_arg, 2);
  expect_error(call("getWalletAddress", {host.string(tolvane::kSmallDocument.c_str())}),
               "InvalidArg", "Failed to convert napi `String` into std::string");
}

TEST_F(Call, FailedDescriptionStepIsDeliveredInsteadOfTheConversionError) {
  struct Case {
    const char* call;
    int occurrence;
    napi_status status;
    const char* code;
    const char* message;
  };
  // Counted from the start of the call; the argument is an object in a document slot.
  const Case cases[] = {
      {"napi_typeof", 1, napi_invalid_arg, "InvalidArg", ""},
      {"napi_get_global", 1, napi_object_expected, "ObjectExpected",
       "Failed to get the global object"},
      {"napi_get_named_property", 1, napi_object_expected, "ObjectExpected",
       "Failed to get global JSON"},
      {"napi_get_named_property", 2, napi_name_expected, "NameExpected",
       "Failed to get JSON.stringify"},
      {"napi_get_undefined", 1, napi_generic_failure, "GenericFailure", ""},
      {"napi_call_function", 1, napi_function_expected, "FunctionExpected", ""},
      // The first read is of the argument itself; the second, of the JSON text.
      {"napi_get_value_string_utf8", 2, napi_invalid_arg, "InvalidArg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.occurrence));
    host.fail(c.call, c.status, c.occurrence);
    expect_error(call("getWalletAddress", {host.object()}), c.code, c.message);
  }
}

TEST_F(Call, DescriptionWithoutTextGivesItsStatusAndEmptyMessage) {
  // JSON.stringify gives undefined, which is no string.
  expect_error(call("getWalletAddress", {host.object(std::nullopt)}), "StringExpected", "");
  host.fail("napi_coerce_to_string", napi_number_expected);
  expect_error(call("decryptWallet", {host.number("42"), host.string("pw")}), "NumberExpected", "");
}

TEST_F(Call, ValueThrownWhileDescribingReachesTheCaller) {
  napi_value original = host.error("toJSON says no");
  napi_value document = host.object();
  host.at(document).to_json = [original](Host& h, const std::vector<napi_value>&) {
    h.throw_value(original);
    return napi_value{nullptr};
  };
  CallOutcome outcome = call("getWalletAddress", {document});
  EXPECT_EQ(outcome.thrown, original);
  EXPECT_EQ(host.live_references(), 0);

  // A throwing getter comes back as GenericFailure with the value pending, not as
  // PendingException; a thrown string becomes an Error carrying its text.
  napi_value function = host.function("f");
  host.at(function).getters["name"] = [](Host& h, const std::vector<napi_value>&) {
    h.throw_value(h.string("boom"));
    return napi_value{nullptr};
  };
  expect_error(call("getWalletAddress", {function}), "GenericFailure", "boom");
}

TEST_F(Call, FailedResultValueIsDelivered) {
  // The document reads, so the operation succeeds and only making its result fails.
  host.fail("napi_create_string_utf8", napi_generic_failure);
  expect_error(call("getWalletAddress", {host.string(tolvane::kSmallDocument.c_str())}),
               "GenericFailure", "Failed to convert native string into a JavaScript string");

  // A function of no arguments reads none of those it is given.
  host.clear_calls();
  host.fail("napi_get_undefined", napi_invalid_arg);
  expect_error(call("hardenProcess", {host.string("ignored")}), "InvalidArg",
               "Failed to create napi undefined value");
  EXPECT_FALSE(called("napi_get_value_string_utf8"));
}

}  // namespace
