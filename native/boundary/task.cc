#include "boundary/task.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "boundary/errors.h"
#include "boundary/results.h"
#include "platform/stack_wipe.h"

namespace tolvane {

namespace {

enum Event : int32_t { kProgress = 0, kResolved = 1, kRejected = 2, kAborted = 3, kClosed = 4 };

// The fewest milliseconds between two progress events of a task.
constexpr std::chrono::milliseconds kProgressInterval{50};

// The data of a thread-safe call: which event it delivers.
void* const kProgressCall = reinterpret_cast<void*>(uintptr_t{1});
void* const kDoneCall = reinterpret_cast<void*>(uintptr_t{2});

// Calls onEvent(event, value, code); a missing value or code is undefined.
// What the call throws stays pending, for the host to report as uncaught.
void call(napi_env env, napi_value on_event, Event event, napi_value value, napi_value code) {
  napi_value arguments[3] = {};
  napi_value undefined = nullptr;
  if (napi_get_undefined(env, &undefined) != napi_ok) return;
  if (napi_create_int32(env, event, &arguments[0]) != napi_ok) return;
  arguments[1] = value != nullptr ? value : undefined;
  arguments[2] = code != nullptr ? code : undefined;
  napi_call_function(env, undefined, on_event, 3, arguments, nullptr);
}

void reject(napi_env env, napi_value on_event, napi_status status, std::string_view message) {
  napi_value text = nullptr;
  napi_value code = nullptr;
  const std::string_view name = status_name(status);
  if (napi_create_string_utf8(env, message.data(), message.size(), &text) != napi_ok ||
      napi_create_string_utf8(env, name.data(), name.size(), &code) != napi_ok) {
    text = nullptr;  // the wrapper rejects with a message of its own
  }
  call(env, on_event, kRejected, text, code);
}

}  // namespace

void Task::run() noexcept {
  if (stop_.load() == kRuns) {
    last_progress_ = std::chrono::steady_clock::now();
    outcome_.emplace(runner_(arguments_, this));
    // What the derivation and the cipher left of the password, the derived
    // key and the key on this thread's stack.
    scrub_stack();
  }
  arguments_ = ArgumentStrings();  // wiped now, not when the task is collected
  post(kDoneCall);
  if (!channel_closed_) napi_release_threadsafe_function(events, napi_tsfn_release);
}

void Task::close() noexcept { stop(kStopClosed); }

void Task::abandon() noexcept {
  arguments_ = ArgumentStrings();
  napi_release_threadsafe_function(events, napi_tsfn_release);
}

bool Task::proceed(double fraction) noexcept {
  if (stop_.load(std::memory_order_relaxed) != kRuns) return false;
  if (wants_progress_) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_progress_ >= kProgressInterval) {
      last_progress_ = now;
      fraction_.store(fraction, std::memory_order_relaxed);
      // One progress call in flight at most: it delivers the latest fraction.
      if (!progress_posted_.exchange(true)) post(kProgressCall);
    }
  }
  return true;
}

void Task::stop(Stop reason) noexcept {
  int expected = kRuns;
  stop_.compare_exchange_strong(expected, reason);
}

void Task::deliver_progress(napi_env env, napi_value on_event) {
  progress_posted_.store(false);
  if (stop_.load() != kRuns) return;
  napi_value fraction = nullptr;
  if (napi_create_double(env, fraction_.load(std::memory_order_relaxed), &fraction) != napi_ok) {
    return;  // a progress event is only news; the result still comes
  }
  call(env, on_event, kProgress, fraction, nullptr);
}

void Task::deliver_done(napi_env env, napi_value on_event) {
  // Taken out, so the key or its text is released when this returns.
  std::optional<OperationOutcome> outcome = std::move(outcome_);
  outcome_.reset();
  if (const int stopped = stop_.load(); stopped != kRuns) {
    call(env, on_event, stopped == kStopClosed ? kClosed : kAborted, nullptr, nullptr);
    return;
  }
  if (!outcome->ok()) {
    reject(env, on_event, napi_generic_failure, outcome->error());
    return;
  }
  napi_value value = nullptr;
  std::optional<BoundaryError> failure = operation_value(env, std::move(*outcome).value(), &value);
  if (failure) {
    reject(env, on_event, failure->status, failure->message);
    return;
  }
  call(env, on_event, kResolved, value, nullptr);
}

void Task::post(void* call) {
  if (channel_closed_) return;
  if (napi_call_threadsafe_function(events, call, napi_tsfn_nonblocking) == napi_closing) {
    channel_closed_ = true;
  }
}

void deliver_task_event(napi_env env, napi_value on_event, void* context, void* data) {
  if (env == nullptr) return;  // the environment ends: nothing to deliver to
  Task& task = **static_cast<TaskRef*>(context);
  if (data == kProgressCall) {
    task.deliver_progress(env, on_event);
  } else {
    task.deliver_done(env, on_event);
  }
}

void finalize_task_ref(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<TaskRef*>(data);
}

}  // namespace tolvane
