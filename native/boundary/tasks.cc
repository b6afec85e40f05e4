#include "boundary/tasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "boundary/errors.h"
#include "boundary/handles.h"
#include "boundary/signer.h"
#include "boundary/task_pool.h"
#include "operations/change_password.h"
#include "operations/unlocked_wallet.h"
#include "operations/v3_transfer.h"
#include "operations/wallet.h"
#include "platform/stack_wipe.h"

namespace tolvane {

namespace {

// What a task gives back: a document or address, a key text (wiped when
// released), or an unlocked wallet that becomes a signer handle.
using TaskValue = std::variant<std::string, SecretText, UnlockedWallet>;
using TaskOutcome = Result<TaskValue>;
using TaskRunner = TaskOutcome (*)(ArgumentStrings& arguments, DerivationMonitor* monitor);

template <class Value>
TaskOutcome task_outcome(Result<Value> result) {
  if (!result.ok()) return std::move(result).take_failure();
  return TaskValue(std::move(result).value());
}

TaskOutcome run_create_wallet(ArgumentStrings& a, DerivationMonitor* monitor) {
  return task_outcome(create_wallet(std::move(a[0]), monitor));
}

TaskOutcome run_import_wallet(ArgumentStrings& a, DerivationMonitor* monitor) {
  return task_outcome(import_wallet(std::move(a[0]), std::move(a[1]), monitor));
}

TaskOutcome run_decrypt_wallet(ArgumentStrings& a, DerivationMonitor* monitor) {
  return task_outcome(decrypt_wallet(std::move(a[0]), std::move(a[1]), monitor));
}

TaskOutcome run_get_wallet_address(ArgumentStrings& a, DerivationMonitor* /*monitor*/) {
  return task_outcome(get_wallet_address(std::move(a[0])));
}

TaskOutcome run_change_password(ArgumentStrings& a, DerivationMonitor* monitor) {
  return task_outcome(change_password(std::move(a[0]), std::move(a[1]), std::move(a[2]), monitor));
}

TaskOutcome run_unlock_wallet(ArgumentStrings& a, DerivationMonitor* monitor) {
  return task_outcome(unlock_wallet(std::move(a[0]), std::move(a[1]), monitor));
}

TaskOutcome run_import_keystore_v3(ArgumentStrings& a, DerivationMonitor* monitor) {
  return task_outcome(
      import_keystore_v3(std::move(a[0]), std::move(a[1]), std::move(a[2]), monitor));
}

// The kdf comes as its name, which the package's wrapper has checked.
TaskOutcome run_export_keystore_v3(ArgumentStrings& a, DerivationMonitor* monitor) {
  const std::optional<V3Kdf> kdf = v3_kdf_named(a[2].view());
  if (!kdf) return fail("invalid kdf: expected scrypt or pbkdf2");
  return task_outcome(
      export_keystore_v3(std::move(a[0]), std::move(a[1]), *kdf, std::move(a[3]), monitor));
}

constexpr Disclosure kSecret = Disclosure::kKindOnly;
constexpr Disclosure kDocument = Disclosure::kFull;

constexpr std::array<TaskArguments, 8> kTaskArguments = {{
    {"createWallet", 1, {kSecret}},
    {"importWallet", 2, {kSecret, kSecret}},
    {"decryptWallet", 2, {kDocument, kSecret}},
    {"getWalletAddress", 1, {kDocument}},
    {"changePassword", 3, {kDocument, kSecret, kSecret}},
    {"unlockWallet", 2, {kDocument, kSecret}},
    {"importKeystoreV3", 3, {kDocument, kSecret, kSecret}},
    {"exportKeystoreV3", 4, {kDocument, kSecret, kDocument, kSecret}},
}};

// In the order of kTaskArguments.
constexpr std::array<TaskRunner, 8> kTaskRunners = {
    run_create_wallet,   run_import_wallet, run_decrypt_wallet,     run_get_wallet_address,
    run_change_password, run_unlock_wallet, run_import_keystore_v3, run_export_keystore_v3,
};

enum Event : int32_t { kProgress = 0, kResolved = 1, kRejected = 2, kAborted = 3, kClosed = 4 };

// Why a task stops early; set once, by the first to ask.
enum Stop : int { kRuns = 0, kStopAborted = 1, kStopClosed = 2 };

// The fewest milliseconds between two progress events of a task.
constexpr std::chrono::milliseconds kProgressInterval{50};

// The data of a thread-safe call: which event it delivers.
void* const kProgressCall = reinterpret_cast<void*>(uintptr_t{1});
void* const kDoneCall = reinterpret_cast<void*>(uintptr_t{2});

class Task final : public PoolJob, public DerivationMonitor {
 public:
  Task(TaskRunner runner, ArgumentStrings arguments, bool wants_progress)
      : runner_(runner), arguments_(std::move(arguments)), wants_progress_(wants_progress) {}

  // The thread-safe function that delivers this task's events; set once,
  // before the task is queued.
  napi_threadsafe_function events = nullptr;

  void run() noexcept override {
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

  void close() noexcept override { stop(kStopClosed); }

  void abandon() noexcept override {
    arguments_ = ArgumentStrings();
    napi_release_threadsafe_function(events, napi_tsfn_release);
  }

  bool proceed(double fraction) noexcept override {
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

  void stop(Stop reason) noexcept {
    int expected = kRuns;
    stop_.compare_exchange_strong(expected, reason);
  }

  // Delivers a progress event, on the JavaScript thread.
  void deliver_progress(napi_env env, napi_value on_event) {
    progress_posted_.store(false);
    if (stop_.load() != kRuns) return;
    napi_value fraction = nullptr;
    if (napi_create_double(env, fraction_.load(std::memory_order_relaxed), &fraction) != napi_ok) {
      return;  // a progress event is only news; the result still comes
    }
    call(env, on_event, kProgress, fraction, nullptr);
  }

  // Delivers the task's last event, on the JavaScript thread.
  void deliver_done(napi_env env, napi_value on_event) {
    // Taken out, so the key or its text is released when this returns.
    std::optional<TaskOutcome> outcome = std::move(outcome_);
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
    std::optional<BoundaryError> failure = result_value(env, std::move(*outcome).value(), &value);
    if (failure) {
      reject(env, on_event, failure->status, failure->message);
      return;
    }
    call(env, on_event, kResolved, value, nullptr);
  }

 private:
  // Posts one call, from the pool thread. After the host said it is closing
  // (the environment ends), nothing more is posted and nothing released.
  void post(void* call) {
    if (channel_closed_) return;
    if (napi_call_threadsafe_function(events, call, napi_tsfn_nonblocking) == napi_closing) {
      channel_closed_ = true;
    }
  }

  static std::optional<BoundaryError> result_value(napi_env env, TaskValue result,
                                                   napi_value* value) {
    if (UnlockedWallet* wallet = std::get_if<UnlockedWallet>(&result)) {
      return make_signer_handle(env, std::move(*wallet), value);
    }
    const std::string_view text = std::holds_alternative<std::string>(result)
                                      ? std::string_view(std::get<std::string>(result))
                                      : std::get<SecretText>(result).view();
    const napi_status status = napi_create_string_utf8(env, text.data(), text.size(), value);
    if (status != napi_ok) {
      return BoundaryError(status, "Failed to convert native string into a JavaScript string");
    }
    return std::nullopt;
  }

  static void reject(napi_env env, napi_value on_event, napi_status status,
                     std::string_view message) {
    napi_value text = nullptr;
    napi_value code = nullptr;
    const std::string_view name = status_name(status);
    if (napi_create_string_utf8(env, message.data(), message.size(), &text) != napi_ok ||
        napi_create_string_utf8(env, name.data(), name.size(), &code) != napi_ok) {
      text = nullptr;  // the wrapper rejects with a message of its own
    }
    call(env, on_event, kRejected, text, code);
  }

  // Calls onEvent(event, value, code); a missing value or code is undefined.
  // What the call throws stays pending, for the host to report as uncaught.
  static void call(napi_env env, napi_value on_event, Event event, napi_value value,
                   napi_value code) {
    napi_value arguments[3] = {};
    napi_value undefined = nullptr;
    if (napi_get_undefined(env, &undefined) != napi_ok) return;
    if (napi_create_int32(env, event, &arguments[0]) != napi_ok) return;
    arguments[1] = value != nullptr ? value : undefined;
    arguments[2] = code != nullptr ? code : undefined;
    napi_call_function(env, undefined, on_event, 3, arguments, nullptr);
  }

  TaskRunner runner_;
  ArgumentStrings arguments_;
  const bool wants_progress_;
  std::optional<TaskOutcome> outcome_;
  std::atomic<int> stop_{kRuns};
  std::atomic<double> fraction_{0};
  std::atomic<bool> progress_posted_{false};
  std::chrono::steady_clock::time_point last_progress_{};  // pool thread only
  bool channel_closed_ = false;                            // pool thread only
};

// What a task handle and the thread-safe function each hold of a task.
using TaskRef = std::shared_ptr<Task>;

// The kinds of handle (boundary/handles.h).
constexpr uint64_t kPoolHandle = 0x3c1f7a9d52e804b6;
constexpr uint64_t kTaskHandle = 0xd84b26e0f15a93c7;

// What a pool handle owns. The pool goes when the handle is collected or the
// environment ends, whichever comes first; both run on the JavaScript thread.
struct PoolState {
  std::unique_ptr<TaskPool> pool;
};

void end_pool(void* data) {
  // Joins the threads: their tasks were closed and stop within a millisecond.
  static_cast<PoolState*>(data)->pool.reset();
}

void finalize_pool(napi_env env, void* data, void* /*hint*/) {
  napi_remove_env_cleanup_hook(env, end_pool, data);
  delete static_cast<PoolState*>(data);
}

void finalize_task_ref(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<TaskRef*>(data);
}

// A task handle holds its task weakly: the task goes once its last event is
// delivered, whatever JavaScript keeps.
void finalize_task_handle(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<std::weak_ptr<Task>*>(data);
}

void deliver_event(napi_env env, napi_value on_event, void* context, void* data) {
  if (env == nullptr) return;  // the environment ends: nothing to deliver to
  Task& task = **static_cast<TaskRef*>(context);
  if (data == kProgressCall) {
    task.deliver_progress(env, on_event);
  } else {
    task.deliver_done(env, on_event);
  }
}

// A misused argument, thrown as a TypeError with a Node-style code.
std::optional<BoundaryError> throw_misuse(napi_env env, const char* code, const char* message) {
  napi_throw_type_error(env, code, message);
  return BoundaryError(napi_pending_exception, std::string());
}

// Fetches up to `N` argument handles (missing ones are undefined).
template <size_t N>
std::optional<BoundaryError> fetch(napi_env env, napi_callback_info info,
                                   std::array<napi_value, N>* values) {
  size_t count = N;
  const napi_status status = napi_get_cb_info(env, info, &count, values->data(), nullptr, nullptr);
  if (status != napi_ok) return BoundaryError(status, "Failed to read the call's arguments");
  return std::nullopt;
}

std::optional<BoundaryError> read_threads(napi_env env, napi_value value, size_t* threads) {
  double number = 0;
  napi_valuetype type = napi_undefined;
  napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) return BoundaryError(status, std::string());
  if (type != napi_number) {
    return throw_misuse(env, "ERR_INVALID_ARG_TYPE", "The \"threads\" argument must be a number");
  }
  status = napi_get_value_double(env, value, &number);
  if (status != napi_ok) return BoundaryError(status, std::string());
  if (!(number >= 1 && number <= 4096)) {
    return throw_misuse(env, "ERR_INVALID_ARG_VALUE",
                        "The \"threads\" argument must be from 1 to 4096");
  }
  *threads = static_cast<size_t>(number);
  return std::nullopt;
}

std::optional<BoundaryError> own_pool(napi_env env, napi_value value, PoolState** state) {
  void* data = nullptr;
  if (std::optional<BoundaryError> failure = handle_data(env, value, kPoolHandle, &data)) {
    return failure;
  }
  if (data == nullptr) {
    return throw_misuse(env, "ERR_INVALID_ARG_TYPE",
                        "The \"pool\" argument must be a task pool of this module");
  }
  *state = static_cast<PoolState*>(data);
  if ((*state)->pool == nullptr) {  // the environment is ending
    return throw_misuse(env, "ERR_INVALID_ARG_VALUE", "The task pool has ended");
  }
  return std::nullopt;
}

// Runs `body`, which returns a failure or none and sets *result; delivers a
// failure and returns null then.
template <class Body>
napi_value answer(napi_env env, Body body) {
  napi_value result = nullptr;
  if (std::optional<BoundaryError> failure = body(&result)) {
    deliver(env, std::move(*failure));
    return nullptr;
  }
  if (result == nullptr && napi_get_undefined(env, &result) != napi_ok) return nullptr;
  return result;
}

napi_value create_task_pool(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value* result) -> std::optional<BoundaryError> {
    std::array<napi_value, 1> values{};
    size_t threads = 0;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = read_threads(env, values[0], &threads)) return failure;
    napi_status status = napi_create_object(env, result);
    if (status != napi_ok) return BoundaryError(status, "Failed to create the task pool handle");
    auto* state = new PoolState{std::make_unique<TaskPool>(threads)};
    status = napi_add_env_cleanup_hook(env, end_pool, state);
    if (status != napi_ok) {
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

// The index of the task kind whose name `value` is, or nothing.
std::optional<BoundaryError> read_kind(napi_env env, napi_value value, size_t* kind) {
  char name[32] = {};
  size_t length = 0;
  const napi_status status = napi_get_value_string_utf8(env, value, name, sizeof name, &length);
  if (status != napi_ok && status != napi_string_expected) return BoundaryError(status, "");
  for (size_t i = 0; status == napi_ok && i < kTaskArguments.size(); ++i) {
    if (std::string_view(name, length) == kTaskArguments[i].name) {
      *kind = i;
      return std::nullopt;
    }
  }
  return throw_misuse(env, "ERR_INVALID_ARG_VALUE", "The \"name\" argument must name a task");
}

napi_value run_task(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value* result) -> std::optional<BoundaryError> {
    std::array<napi_value, 4 + kMaxArguments> values{};
    PoolState* state = nullptr;
    size_t kind = 0;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = own_pool(env, values[0], &state)) return failure;
    if (auto failure = read_kind(env, values[1], &kind)) return failure;
    napi_valuetype type = napi_undefined;
    napi_status status = napi_typeof(env, values[2], &type);
    if (status != napi_ok) return BoundaryError(status, std::string());
    if (type != napi_function) {
      return throw_misuse(env, "ERR_INVALID_ARG_TYPE",
                          "The \"onEvent\" argument must be a function");
    }
    bool wants_progress = false;
    if (napi_get_value_bool(env, values[3], &wants_progress) != napi_ok) wants_progress = false;

    const TaskArguments& intake = kTaskArguments[kind];
    ArgumentValues texts_at{};
    std::copy(values.begin() + 4, values.end(), texts_at.begin());
    ArgumentStrings arguments;
    if (auto failure = read_arguments(
            env, texts_at, std::span<const Disclosure>(intake.disclosure.data(), intake.count),
            &arguments)) {
      return failure;
    }

    auto task = std::make_shared<Task>(kTaskRunners[kind], std::move(arguments), wants_progress);
    napi_value resource_name = nullptr;
    status = napi_create_string_utf8(env, intake.name, NAPI_AUTO_LENGTH, &resource_name);
    if (status != napi_ok) return BoundaryError(status, "Failed to name the task");
    auto* context = new TaskRef(task);
    status =
        napi_create_threadsafe_function(env, values[2], nullptr, resource_name, 0, 1, context,
                                        finalize_task_ref, context, deliver_event, &task->events);
    if (status != napi_ok) {
      delete context;
      return BoundaryError(status, "Failed to create the task's event channel");
    }
    if (!state->pool->submit(task)) {
      napi_release_threadsafe_function(task->events, napi_tsfn_abort);
      return BoundaryError(napi_generic_failure, "Failed to start a thread for the task");
    }
    status = napi_create_object(env, result);
    if (status != napi_ok) return BoundaryError(status, "Failed to create the task handle");
    return adopt_handle(env, *result, new std::weak_ptr<Task>(task), finalize_task_handle,
                        kTaskHandle, "the task");
  });
}

napi_value abort_task(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value*) -> std::optional<BoundaryError> {
    std::array<napi_value, 1> values{};
    void* data = nullptr;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = handle_data(env, values[0], kTaskHandle, &data)) return failure;
    if (data == nullptr) {
      return throw_misuse(env, "ERR_INVALID_ARG_TYPE",
                          "The \"task\" argument must be a task of this module");
    }
    if (TaskRef task = static_cast<std::weak_ptr<Task>*>(data)->lock()) task->stop(kStopAborted);
    return std::nullopt;
  });
}

napi_value close_task_pool(napi_env env, napi_callback_info info) noexcept {
  return answer(env, [&](napi_value*) -> std::optional<BoundaryError> {
    std::array<napi_value, 1> values{};
    PoolState* state = nullptr;
    if (auto failure = fetch(env, info, &values)) return failure;
    if (auto failure = own_pool(env, values[0], &state)) return failure;
    state->pool->close_jobs();
    return std::nullopt;
  });
}

}  // namespace

std::span<const TaskArguments> task_arguments() { return kTaskArguments; }

constexpr std::array<ExportEntry, 5> kTaskExports = {{
    {"createTaskPool", "create_task_pool", 0, {}, nullptr, create_task_pool},
    {"setTaskThreads", "set_task_threads", 0, {}, nullptr, set_task_threads},
    {"runTask", "run_task", 0, {}, nullptr, run_task},
    {"abortTask", "abort_task", 0, {}, nullptr, abort_task},
    {"closeTaskPool", "close_task_pool", 0, {}, nullptr, close_task_pool},
}};

}  // namespace tolvane
