/*
 * Lets JavaScript create a pool of native threads, resize it, and start, abort or close tasks on
 * it. Each callback runs its steps as a body inside answer, which turns the first failure into a
 * thrown error and a missing result into undefined. The bodies check their arguments before they
 * change anything, and reach native state only through handles whose kind has been checked. A
 * started task is shared between the pool and its event function, while its JavaScript handle only
 * observes it. These callbacks run on the JavaScript thread; the operations run on the pool's
 * threads, except that a task withdrawn from the queue finishes in abort_task.
 */
#include "boundary/task_exports.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "boundary/errors.h"
#include "boundary/handles.h"
#include "boundary/operation_table.h"
#include "boundary/task.h"
#include "boundary/task_pool.h"

namespace tolvane {

namespace {

// The kinds of handle (boundary/handles.h).
constexpr uint64_t kPoolHandle = 0x3c1f7a9d52e804b6;
// The kind decides which type the stored pointer is cast back to, PoolState for a pool and a
// weak_ptr for a task, so the two numbers must differ.
constexpr uint64_t kTaskHandle = 0xd84b26e0f15a93c7;

// What a pool handle owns. The pool goes when the handle is collected or the
// environment ends, whichever comes first; both run on the JavaScript thread.
struct PoolState {
  // Null once end_pool has run; own_pool checks for that before any callback uses the pool.
  std::unique_ptr<TaskPool> pool;
};

// The environment's cleanup hook. It drops the pool but keeps the PoolState, because the
// JavaScript handle still points at it and finalize_pool deletes it later.
void end_pool(void* data) {
  // Joins the threads: their tasks were closed and stop within a millisecond.
  static_cast<PoolState*>(data)->pool.reset();
}

void finalize_pool(napi_env env, void* data, void* /*hint*/) {
  // The hook goes first: left in place, it would call end_pool with a freed pointer when the
  // environment ends. Removal needs the same function and data pointer that create_task_pool
  // registered. The delete then joins the threads too, if end_pool has not done so already.
  napi_remove_env_cleanup_hook(env, end_pool, data);
  delete static_cast<PoolState*>(data);
}

// A task handle holds its task weakly: the task goes once its last event is
// delivered, whatever JavaScript keeps.
void finalize_task_handle(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<std::weak_ptr<Task>*>(data);
}

// Fetches up to `N` argument handles (missing ones are undefined).
template <size_t N>
std::optional<BoundaryError> fetch(napi_env env, napi_callback_info info,
                                   std::array<napi_value, N>* values) {
  // On input the count is the room in the array. Node-API fills unused places with undefined and
  // drops arguments beyond N, so the bodies can read every place without looking at the count.
  size_t count = N;
  const napi_status status = napi_get_cb_info(env, info, &count, values->data(), nullptr, nullptr);
  if (status != napi_ok) return BoundaryError(status, "Failed to read the call's arguments");
  return std::nullopt;
}

// Reads the number `value` into *number; `what` names the argument and
// `rule` the range it must be in.
std::optional<BoundaryError> read_number(napi_env env, napi_value value, const char* what,
                                         double low, double high, const char* rule,
                                         double* number) {
  napi_valuetype type = napi_undefined;
  napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) return BoundaryError(status, std::string());
  if (type != napi_number) {
    return refusal("ERR_INVALID_ARG_TYPE",
                   std::string("The \"") + what + "\" argument must be a number");
  }
  status = napi_get_value_double(env, value, number);
  if (status != napi_ok) return BoundaryError(status, std::string());
  // Written as a negated range test so that NaN is refused too: both comparisons are false for it,
  // whereas testing for below low or above high would let it through to the integer casts of the
  // callers.
  if (!(*number >= low && *number <= high)) {
    return refusal("ERR_INVALID_ARG_VALUE",
                   std::string("The \"") + what + "\" argument must be " + rule);
  }
  return std::nullopt;
}

// Fractions are cut off after the range check: 2.9 gives 2 threads, while 0.5 and 4096.5 are
// refused. The result is therefore from 1 to 4096.
std::optional<BoundaryError> read_threads(napi_env env, napi_value value, size_t* threads) {
  double number = 0;
  if (auto failure =
          read_number(env, value, "threads", 1, kMaxTaskThreads, "from 1 to 4096", &number)) {
    return failure;
  }
  *threads = static_cast<size_t>(number);
  return std::nullopt;
}

// The budget in bytes, at most 2^53 - 1 (the largest integer that a number
// holds exactly).
std::optional<BoundaryError> read_memory(napi_env env, napi_value value, uint64_t* memory) {
  // The upper bound keeps the cast to uint64_t exact and in range: 9007199254740991 passes,
  // 9007199254740992 and infinity are refused. A fraction is cut off, so 1.5 becomes 1 byte, and
  // zero cannot come out.
  double number = 0;
  if (auto failure = read_number(env, value, "memory", 1, 9007199254740991.0,
                                 "from 1 to 9007199254740991", &number)) {
    return failure;
  }
  *memory = static_cast<uint64_t>(number);
  return std::nullopt;
}

// Turns a handle argument into its PoolState. On success the pool inside is not null, so callers
// use it without a check of their own; on failure they must not touch *state.
std::optional<BoundaryError> own_pool(napi_env env, napi_value value, PoolState** state) {
  void* data = nullptr;
  if (std::optional<BoundaryError> failure = handle_data(env, value, kPoolHandle, &data)) {
    return failure;
  }
  if (data == nullptr) {
    return refusal("ERR_INVALID_ARG_TYPE",
                   "The \"pool\" argument must be a task pool of this module");
  }
  *state = static_cast<PoolState*>(data);
  if ((*state)->pool == nullptr) {  // the environment is ending
    return refusal("ERR_INVALID_ARG_VALUE", "The task pool has ended");
  }
  return std::nullopt;
}

// Runs `body`, which returns a failure or none and sets *result; delivers a
// failure and returns null then.
template <class Body>
napi_value answer(napi_env env, Body body) {
  napi_value result = nullptr;
  // A body may have set its result before it failed, as when adopt_handle fails after the object
  // was made. That object is dropped, and null goes back to the host with the error that deliver
  // raised.
  if (std::optional<BoundaryError> failure = body(&result)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  if (result == nullptr && napi_get_undefined(env, &result) != napi_ok) return nullptr;
  return result;
}

napi_value create_task_pool(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value* result) -> std::optional<BoundaryError> {
    std::array<napi_value, 2> values{};
    size_t threads = 0;
    uint64_t memory = 0;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = read_threads(env, values[0], &threads)) return failure;
    if (auto failure = read_memory(env, values[1], &memory)) return failure;
    napi_status status = napi_create_object(env, result);
    if (status != napi_ok) return BoundaryError(status, "Failed to create the task pool handle");
    // Allocated only after both numbers have passed, so a refused argument leaves nothing to undo.
    auto* state = new PoolState{std::make_unique<TaskPool>(threads, memory)};
    status = napi_add_env_cleanup_hook(env, end_pool, state);
    if (status != napi_ok) {
      // Neither the hook nor a handle knows the state yet, so it is deleted by hand here. After
      // the hook is in place, adopt_handle takes the state over together with finalize_pool, which
      // removes that hook.
      delete state;
      return BoundaryError(status, "Failed to watch the environment for the task pool");
    }
    return adopt_handle(env, *result, state, finalize_pool, kPoolHandle, "the task pool");
  });
}

napi_value set_task_threads(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value*) -> std::optional<BoundaryError> {
    std::array<napi_value, 2> values{};
    PoolState* state = nullptr;
    size_t threads = 0;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = own_pool(env, values[0], &state)) return failure;
    if (auto failure = read_threads(env, values[1], &threads)) return failure;
    state->pool->set_threads(threads);
    return std::nullopt;
  });
}

napi_value set_task_memory(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value*) -> std::optional<BoundaryError> {
    std::array<napi_value, 2> values{};
    PoolState* state = nullptr;
    uint64_t memory = 0;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = own_pool(env, values[0], &state)) return failure;
    if (auto failure = read_memory(env, values[1], &memory)) return failure;
    state->pool->set_memory(memory);
    return std::nullopt;
  });
}

// The operation that runTask's `name` argument names, if it runs as a task.
std::optional<BoundaryError> read_task(napi_env env, napi_value value, const Operation** task) {
  // Room for 31 bytes and the terminator. Node-API cuts a longer text to fit instead of failing,
  // so a task whose name in the table is longer than 31 bytes could not be found here.
  char name[32] = {};
  size_t length = 0;
  const napi_status status = napi_get_value_string_utf8(env, value, name, sizeof name, &length);
  // A value that is no string is a caller's mistake, not a failed host call: it falls through with
  // a null operation and gets the same refusal as an unknown name or an operation that does not
  // run as a task.
  if (status != napi_ok && status != napi_string_expected) return BoundaryError(status, "");
  const Operation* named =
      status == napi_ok ? operation_named(std::string_view(name, length)) : nullptr;
  if (named == nullptr || !named->task) {
    return refusal("ERR_INVALID_ARG_VALUE", "The \"name\" argument must name a task");
  }
  *task = named;
  return std::nullopt;
}

napi_value run_task(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value* result) -> std::optional<BoundaryError> {
    // Four leading arguments (pool, name, onEvent, wantsProgress), then the operation's own, which
    // are copied from index 4 below. Operation arguments that the caller left out arrive as
    // undefined.
    std::array<napi_value, 4 + kMaxArguments> values{};
    PoolState* state = nullptr;
    const Operation* operation = nullptr;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = own_pool(env, values[0], &state)) return failure;
    if (auto failure = read_task(env, values[1], &operation)) return failure;
    napi_valuetype type = napi_undefined;
    napi_status status = napi_typeof(env, values[2], &type);
    if (status != napi_ok) return BoundaryError(status, std::string());
    if (type != napi_function) {
      return refusal("ERR_INVALID_ARG_TYPE", "The \"onEvent\" argument must be a function");
    }
    bool wants_progress = false;
    // Anything but a boolean counts as false here; it is not refused.
    if (napi_get_value_bool(env, values[3], &wants_progress) != napi_ok) wants_progress = false;

    ArgumentValues texts_at{};
    std::copy(values.begin() + 4, values.end(), texts_at.begin());
    ArgumentStrings arguments;
    if (auto failure = read_arguments(env, texts_at, read_disclosure(*operation), &arguments)) {
      return failure;
    }

    // Read here, on the calling thread, from the same texts the task reads.
    const uint64_t memory = operation->memory(arguments);
    // The arguments are moved into the task, so the memory figure had to be worked out before this
    // line. The task owns the texts from now on and clears them when it has run or is abandoned.
    auto task = std::make_shared<Task>(operation->run, std::move(arguments), wants_progress);
    napi_value resource_name = nullptr;
    status = napi_create_string_utf8(env, operation->js_name, NAPI_AUTO_LENGTH, &resource_name);
    if (status != napi_ok) return BoundaryError(status, "Failed to name the task");
    // A shared reference on the heap, passed both as the context that deliver_task_event reads and
    // as the data that finalize_task_ref deletes. It keeps the task alive until the event function
    // is finalized, even after the pool has let go of it.
    auto* context = new TaskRef(task);
    // The 0 leaves the call queue unbounded, so posting an event is not turned away for lack of
    // room. The 1 is the task's own reference to the function, which Task::run or Task::abandon
    // releases.
    status = napi_create_threadsafe_function(env, values[2], nullptr, resource_name, 0, 1, context,
                                             finalize_task_ref, context, deliver_task_event,
                                             &task->events);
    if (status != napi_ok) {
      // The finalizer does not run for a function that was never created, so the context is freed
      // here.
      delete context;
      return BoundaryError(status, "Failed to create the task's event channel");
    }
    if (!state->pool->submit(task, memory)) {
      // Gives up the task's reference and closes the function; its finalizer then deletes the
      // context.
      napi_release_threadsafe_function(task->events, napi_tsfn_abort);
      return BoundaryError(napi_generic_failure, "Failed to start a thread for the task");
    }
    // The task may already be running or even finished by now, but its events wait for the
    // JavaScript thread, which is busy here. So onEvent is not called before runTask has returned.
    status = napi_create_object(env, result);
    if (status != napi_ok) return BoundaryError(status, "Failed to create the task handle");
    return adopt_handle(env, *result, new std::weak_ptr<Task>(task), finalize_task_handle,
                        kTaskHandle, "the task");
  });
}

napi_value abort_task(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value*) -> std::optional<BoundaryError> {
    std::array<napi_value, 2> values{};
    PoolState* state = nullptr;
    void* data = nullptr;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = own_pool(env, values[0], &state)) return failure;
    if (auto failure = handle_data(env, values[1], kTaskHandle, &data)) return failure;
    if (data == nullptr) {
      return refusal("ERR_INVALID_ARG_TYPE", "The \"task\" argument must be a task of this module");
    }
    TaskRef task = static_cast<std::weak_ptr<Task>*>(data)->lock();
    if (task == nullptr) return std::nullopt;  // its last event was delivered
    // Must come before the run below: Task::run looks at the stop reason first, and without one it
    // would do the whole derivation on the JavaScript thread. The first reason stays, so a task
    // closed earlier still reports event 4. A result that is ready but not delivered yet gives way
    // to the abort, as deliver_done checks the reason before the outcome.
    task->stop(kStopAborted);
    // A queued task ends now, not when its turn comes: stopped, it finishes
    // at once, here.
    if (state->pool->withdraw(task.get())) task->run();
    return std::nullopt;
  });
}

napi_value close_task_pool(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value*) -> std::optional<BoundaryError> {
    std::array<napi_value, 1> values{};
    PoolState* state = nullptr;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = own_pool(env, values[0], &state)) return failure;
    // Only the jobs are closed. The PoolState keeps its pool, so own_pool goes on accepting the
    // handle and a later runTask works. A task that was aborted before this still reports event 3.
    state->pool->close_jobs();
    return std::nullopt;
  });
}

}  // namespace

// The array's size is part of the declaration in the header, so a new row changes the number in
// both places. Being constexpr, the table is filled before any dynamic initialisation runs.
constexpr std::array<CallbackEntry, 6> kTaskExports = {{
    {"createTaskPool", "create_task_pool", create_task_pool},
    {"setTaskThreads", "set_task_threads", set_task_threads},
    {"setTaskMemory", "set_task_memory", set_task_memory},
    {"runTask", "run_task", run_task},
    {"abortTask", "abort_task", abort_task},
    {"closeTaskPool", "close_task_pool", close_task_pool},
}};

}  // namespace tolvane
