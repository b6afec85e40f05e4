// Error delivery and capture against the fake host: which value JavaScript ends
// up seeing, and that no reference outlives a delivery.
#include <gtest/gtest.h>

#include <string>

#include "boundary/errors.h"
#include "fake_host/fake_host.h"

namespace {

using fake_host::Host;
using tolvane::BoundaryError;

// The table's edges (its first and last code, one past the last, numbers no
// code has) and a few codes between, by the header's own names.
TEST(StatusName, KnownCodesByNumberAndEverythingElseUnknown) {
  // The number is a plain int, so the table can also hold values that no napi_status enumerator
  // has, such as 1000 and -1; the cast to napi_status happens at the call.
  struct Case {
    int number;
    const char* name;
  };
  const Case cases[] = {
      {napi_ok, "Ok"},
      {napi_invalid_arg, "InvalidArg"},
      {napi_string_expected, "StringExpected"},
      {napi_generic_failure, "GenericFailure"},
      {napi_pending_exception, "PendingException"},
      {napi_detachable_arraybuffer_expected, "DetachableArraybufferExpected"},
      {napi_no_external_buffers_allowed, "NoExternalBuffersAllowed"},
      // 23, the first code past the table: napi_cannot_run_js in newer headers.
      {napi_no_external_buffers_allowed + 1, "Unknown"},
      {1000, "Unknown"},
      {-1, "Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tolvane::status_name(static_cast<napi_status>(c.number)), c.name) << c.number;
  }
}

// GoogleTest builds a new fixture for each test, so call counts, live references and the pending
// exception start fresh with a new Host.
class Delivery : public ::testing::Test {
 protected:
  Host host;
};

TEST_F(Delivery, MakesPlainErrorWithStatusNameAsCodeAndExactMessage) {
  struct Case {
    napi_status status;
    // A std::string with an explicit length keeps an embedded NUL: the row "with\0nul" is 8 bytes,
    // and built from a bare char pointer it would end after the 4 bytes of "with".
    std::string message;
    const char* code;
  };
  const Case cases[] = {
      {napi_generic_failure, "invalid keystore json: EOF", "GenericFailure"},
      {napi_string_expected, "", "StringExpected"},
      {napi_invalid_arg, std::string("with\0nul", 8), "InvalidArg"},
      {static_cast<napi_status>(23), "past the table", "Unknown"},
  };
  for (const Case& c : cases) {
    tolvane::deliver(host.env(), BoundaryError(c.status, c.message));
    // Taking the exception also clears it. Left pending, it would win over the next case's error,
    // as AlreadyPendingExceptionWinsAndHeldReferenceIsReleased shows.
    napi_value thrown = host.take_pending_exception();
    ASSERT_NE(thrown, nullptr);
    EXPECT_TRUE(host.at(thrown).is_error);
    EXPECT_EQ(host.message_of(thrown), c.message);
    EXPECT_EQ(host.code_of(thrown), c.code);
  }
}

// With this status the error is already in the host, so delivery makes and throws nothing; the
// message "ignored" must not surface anywhere.
TEST_F(Delivery, PendingExceptionStatusLeavesThePendingValueAlone) {
  napi_value earlier = host.string("thrown by a script");
  host.throw_value(earlier);
  tolvane::deliver(host.env(), BoundaryError(napi_pending_exception, "ignored"));
  EXPECT_EQ(host.pending_exception(), earlier);
  EXPECT_EQ(host.count("napi_create_error"), 0);
  EXPECT_EQ(host.count("napi_throw"), 0);
}

TEST_F(Delivery, AlreadyPendingExceptionWinsAndHeldReferenceIsReleased) {
  napi_value earlier = host.error("earlier");
  host.throw_value(earlier);
  napi_ref held = nullptr;
  // The initial count of 1 makes this a strong reference, which deliver takes over along with the
  // BoundaryError. It has to be released even on this path, where the held value is not thrown.
  ASSERT_EQ(napi_create_reference(host.env(), host.error("held"), 1, &held), napi_ok);
  tolvane::deliver(host.env(), BoundaryError(napi_generic_failure, "later", held));
  EXPECT_EQ(host.take_pending_exception(), earlier);
  EXPECT_EQ(host.count("napi_create_error"), 0);
  EXPECT_EQ(host.live_references(), 0);
}

TEST_F(Delivery, HeldErrorIsRethrownAsThatObject) {
  napi_value original = host.error("from toJSON");
  napi_ref held = nullptr;
  ASSERT_EQ(napi_create_reference(host.env(), original, 1, &held), napi_ok);
  tolvane::deliver(host.env(), BoundaryError(napi_generic_failure, "Error: from toJSON", held));
  // Compared by handle, not by text: the script gets its own object back, and the message given
  // beside it goes unused.
  EXPECT_EQ(host.take_pending_exception(), original);
  EXPECT_EQ(host.count("napi_create_error"), 0);
  EXPECT_EQ(host.live_references(), 0);
}

// A plain object is not rethrown. Its text and the status name go into a new Error, and the
// reference is released all the same.
TEST_F(Delivery, HeldValueThatIsNotAnErrorBecomesNewError) {
  napi_ref held = nullptr;
  ASSERT_EQ(napi_create_reference(host.env(), host.object(), 1, &held), napi_ok);
  tolvane::deliver(host.env(), BoundaryError(napi_generic_failure, "[object Object]", held));
  napi_value thrown = host.take_pending_exception();
  EXPECT_EQ(host.message_of(thrown), "[object Object]");
  EXPECT_EQ(host.code_of(thrown), "GenericFailure");
  EXPECT_EQ(host.live_references(), 0);
}

TEST_F(Delivery, StopsWhenTheHostCannotTellOrHandOverThePendingException) {
  // A death test runs its block in a child process, so the failure armed here does not carry over
  // into the second block. The empty pattern accepts any output on stderr.
  EXPECT_DEATH(
      {
        host.fail("napi_is_exception_pending", napi_generic_failure);
        tolvane::deliver(host.env(), BoundaryError(napi_invalid_arg, "x"));
      },
      "");
  EXPECT_DEATH(
      {
        host.throw_value(host.string("pending"));
        host.fail("napi_get_and_clear_last_exception", napi_generic_failure);
        tolvane::deliver(host.env(), BoundaryError(napi_invalid_arg, "x"));
      },
      "");
}

// Captures start from a value pending in the host and end with none pending. A result that holds a
// reference still owns it until it is passed to deliver.
class Capture : public ::testing::Test {
 protected:
  Host host;

  // Throws `value` as a script would and captures it.
  BoundaryError capture(napi_value value) {
    host.throw_value(value);
    return tolvane::capture_thrown_value(host.env());
  }
};

TEST_F(Capture, ObjectIsHeldWithItsStringFormAsMessage) {
  napi_value thrown = host.error("cycle");
  BoundaryError error = capture(thrown);
  EXPECT_EQ(error.status, napi_generic_failure);
  // This is the text of JavaScript's String(error), name and message together, not the bare
  // message "cycle".
  EXPECT_EQ(error.message, "Error: cycle");
  ASSERT_NE(error.held_exception, nullptr);
  EXPECT_EQ(host.reference_value(error.held_exception), thrown);
  EXPECT_EQ(host.pending_exception(), nullptr);
  tolvane::deliver(host.env(), std::move(error));
  EXPECT_EQ(host.take_pending_exception(), thrown);
}

TEST_F(Capture, PrimitivesAreTakenAsTextWithoutAReference) {
  // With no reference held, these errors can be dropped without being delivered.
  for (napi_value thrown : {host.string("boom"), host.number("7"), host.null()}) {
    BoundaryError error = capture(thrown);
    EXPECT_EQ(error.status, napi_generic_failure);
    EXPECT_EQ(error.message, host.at(thrown).text);
    EXPECT_EQ(error.held_exception, nullptr);
  }
  EXPECT_EQ(host.count("napi_create_reference"), 0);
}

// Converting a symbol to a string throws a TypeError in JavaScript. That second exception must be
// cleared too, or it would stay pending and win over the delivery below. Unlike the primitives
// above, the symbol is held by reference, but as it is no Error, delivery makes a new one with the
// empty text.
TEST_F(Capture, SymbolWhoseCoercionThrowsGivesEmptyTextAndLeavesNothingPending) {
  BoundaryError error = capture(host.symbol());
  EXPECT_EQ(error.message, "");
  EXPECT_NE(error.held_exception, nullptr);
  EXPECT_EQ(host.pending_exception(), nullptr);
  tolvane::deliver(host.env(), std::move(error));
  napi_value thrown = host.take_pending_exception();
  EXPECT_EQ(host.message_of(thrown), "");
  EXPECT_EQ(host.code_of(thrown), "GenericFailure");
  EXPECT_EQ(host.live_references(), 0);
}

// When the reference cannot be made, the thrown value is lost: the result carries the failed
// call's status and a fixed message in place of "Error: lost", and there is nothing to release.
TEST_F(Capture, FailedReferenceReportsItsOwnStatus) {
  host.fail("napi_create_reference", napi_invalid_arg);
  BoundaryError error = capture(host.error("lost"));
  EXPECT_EQ(error.status, napi_invalid_arg);
  EXPECT_EQ(error.message, "Create Error reference failed");
  EXPECT_EQ(error.held_exception, nullptr);
}

TEST_F(Capture, StopsWhenTheHostCannotHandOverTheException) {
  EXPECT_DEATH(
      {
        host.fail("napi_get_and_clear_last_exception", napi_generic_failure);
        capture(host.string("boom"));
      },
      "");
}

}  // namespace
