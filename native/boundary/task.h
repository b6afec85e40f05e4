// A task: one operation of the table run on a pool thread (boundary/task_pool.h)
// under a derivation monitor, and the events that report it back to
// JavaScript through its thread-safe function.
#pragma once

#include <node_api.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "boundary/arguments.h"
#include "boundary/operation_table.h"
#include "boundary/task_pool.h"
#include "crypto/derivation_monitor.h"

namespace tolvane {

// Why a task stops early; set once, by the first to ask.
enum Stop : int { kRuns = 0, kStopAborted = 1, kStopClosed = 2 };

// One task. It runs its operation once on a pool thread, watching the
// derivation (proceed) for a stop and for progress, and posts its events (a
// task stopped while queued runs, and finishes at once, on the thread that
// took it out of the queue); they are delivered on the JavaScript thread as onEvent(event, value,
// code):
//   0 progress:  value the fraction done, in [0, 1) (only when
//                wants_progress; at most every 50 ms)
//   1 resolved:  value the result (a string, or a signer handle)
//   2 rejected:  value the operation's failure message, code its code
//   3 aborted:   stop(kStopAborted) came before the result was delivered
//   4 closed:    stop(kStopClosed), or the pool's close, came before it
// Exactly one of events 1 to 4 comes, last.
class Task final : public PoolJob, public DerivationMonitor {
 public:
  Task(OperationRunner runner, ArgumentStrings arguments, bool wants_progress)
      : runner_(runner), arguments_(std::move(arguments)), wants_progress_(wants_progress) {}

  // The thread-safe function that delivers this task's events; set once,
  // before the task is queued.
  napi_threadsafe_function events = nullptr;

  void run() noexcept override;
  void close() noexcept override;
  void abandon() noexcept override;
  bool proceed(double fraction) noexcept override;

  void stop(Stop reason) noexcept;

 private:
  friend void deliver_task_event(napi_env env, napi_value on_event, void* context, void* data);

  // Delivers a progress event, on the JavaScript thread.
  void deliver_progress(napi_env env, napi_value on_event);
  // Delivers the task's last event, on the JavaScript thread.
  void deliver_done(napi_env env, napi_value on_event);
  // Posts one call, from the thread that runs the task. After the host said it is closing
  // (the environment ends), nothing more is posted and nothing released.
  void post(void* call);

  OperationRunner runner_;
  ArgumentStrings arguments_;
  const bool wants_progress_;
  std::optional<OperationOutcome> outcome_;
  std::atomic<int> stop_{kRuns};
  std::atomic<double> fraction_{0};
  std::atomic<bool> progress_posted_{false};
  std::chrono::steady_clock::time_point last_progress_{};  // the running thread only
  bool channel_closed_ = false;                            // the running thread only
};

// What a task handle and the thread-safe function each hold of a task.
using TaskRef = std::shared_ptr<Task>;

// The call_js of a task's thread-safe function, whose context is a TaskRef
// (released by finalize_task_ref): delivers the event that `data` posted.
void deliver_task_event(napi_env env, napi_value on_event, void* context, void* data);
void finalize_task_ref(napi_env env, void* data, void* hint);

}  // namespace tolvane
