// The task pool's scheduling, and the one operation table that the
// functions and the tasks are made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boundary/operation_table.h"
#include "boundary/task_pool.h"

namespace tolvane {
namespace {

// What the jobs of one test did, in order, under one lock.
struct Journal {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  int running = 0;
  int most_running = 0;
  bool released = false;  // lets held jobs finish

  void note(std::string event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  // Waits (at most 10 s) until `count` events are noted.
  bool wait_for(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= count; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// A job that notes its start, waits until released (or closed) and notes
// how it ended.
class HeldJob final : public PoolJob {
 public:
  HeldJob(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}

  void run() noexcept override {
    std::unique_lock<std::mutex> lock(journal_.mutex);
    journal_.events.push_back("start " + name_);
    journal_.most_running = std::max(journal_.most_running, ++journal_.running);
    journal_.changed.notify_all();
    journal_.changed.wait(lock, [&] { return journal_.released || closed_; });
    --journal_.running;
    journal_.events.push_back((closed_ ? "closed " : "done ") + name_);
    journal_.changed.notify_all();
  }
  void close() noexcept override {
    std::lock_guard<std::mutex> lock(journal_.mutex);
    closed_ = true;
    journal_.changed.notify_all();
  }
  void abandon() noexcept override { journal_.note("abandoned " + name_); }

 private:
  Journal& journal_;
  std::string name_;
  bool closed_ = false;  // under journal_.mutex
};

std::shared_ptr<PoolJob> held(Journal& journal, std::string name) {
  return std::make_shared<HeldJob>(journal, std::move(name));
}

TEST(TaskPool, RunsAtMostItsSizeInSubmissionOrder) {
  Journal journal;
  {
    TaskPool pool(2);
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(pool.submit(held(journal, name)));
    ASSERT_TRUE(journal.wait_for(2));
    journal.release();
    ASSERT_TRUE(journal.wait_for(8));
  }
  EXPECT_EQ(journal.most_running, 2);
  EXPECT_EQ(std::vector<std::string>(journal.events.begin(), journal.events.begin() + 2),
            (std::vector<std::string>{"start a", "start b"}));
  EXPECT_EQ(std::count_if(journal.events.begin(), journal.events.end(),
                          [](const std::string& e) { return e.rfind("done", 0) == 0; }),
            4);
}

TEST(TaskPool, GrowsWhenResizedAndClosesQueuedAndRunningJobs) {
  Journal journal;
  TaskPool pool(1);
  ASSERT_TRUE(pool.submit(held(journal, "a")));
  ASSERT_TRUE(pool.submit(held(journal, "b")));
  ASSERT_TRUE(journal.wait_for(1));
  pool.set_threads(2);  // b starts beside a
  ASSERT_TRUE(journal.wait_for(2));
  EXPECT_EQ(journal.events[1], "start b");
  ASSERT_TRUE(pool.submit(held(journal, "c")));  // queued: both threads are busy
  pool.close_jobs();
  // a and b stop; c still runs and, closed already, ends at once.
  ASSERT_TRUE(journal.wait_for(6));
  EXPECT_EQ(std::count(journal.events.begin(), journal.events.end(), "closed c"), 1);
  EXPECT_EQ(journal.most_running, 2);
}

TEST(TaskPool, DestructionClosesRunningJobsAndAbandonsQueuedOnes) {
  Journal journal;
  {
    TaskPool pool(1);
    ASSERT_TRUE(pool.submit(held(journal, "a")));
    ASSERT_TRUE(pool.submit(held(journal, "b")));
    ASSERT_TRUE(journal.wait_for(1));
  }  // joins: a must have been closed, or this would hang
  EXPECT_EQ(journal.events, (std::vector<std::string>{"start a", "abandoned b", "closed a"}));
}

// The one table that both modules' functions and runTask are made from: the
// wallet module's exports stay exactly its five, in their order; every
// name is unique, so runTask's look-up finds the function's own row; and
// every row reads what the intake can hold, names a secret by its kind only,
// and runs as a function, a task or both.
TEST(OperationTable, HoldsEveryOperationOnceWithItsModulesOrder) {
  const auto exported = [](Module module) {
    std::vector<std::string> names;
    for (const Operation& operation : operations()) {
      if (operation.module == module && operation.function) names.push_back(operation.js_name);
    }
    return names;
  };
  EXPECT_EQ(exported(Module::kWallet),
            (std::vector<std::string>{"createWallet", "importWallet", "decryptWallet",
                                      "hardenProcess", "getWalletAddress"}));
  EXPECT_EQ(exported(Module::kSession),
            (std::vector<std::string>{"changePassword", "importKeystoreV3", "exportKeystoreV3"}));

  std::vector<std::string> tasks;
  std::set<std::string_view> names;
  for (const Operation& operation : operations()) {
    SCOPED_TRACE(operation.js_name);
    EXPECT_TRUE(names.insert(operation.js_name).second) << "named twice";
    EXPECT_EQ(operation_named(operation.js_name), &operation);
    EXPECT_TRUE(operation.function || operation.task);
    EXPECT_LE(operation.argument_count, kMaxArguments);
    EXPECT_NE(operation.run, nullptr);
    // What runTask's name buffer holds (31 bytes and the NUL).
    EXPECT_LT(std::string_view(operation.js_name).size(), 32u);
    if (operation.task) tasks.push_back(operation.js_name);
    // Slots past the count are never read; a stray kFull there would show
    // nothing, but the secret default is what a later argument would get.
    for (size_t i = operation.argument_count; i < kMaxArguments; ++i) {
      EXPECT_EQ(operation.disclosure[i], Disclosure::kKindOnly) << "unread argument " << i;
    }
  }
  EXPECT_EQ(tasks, (std::vector<std::string>{
                       "createWallet", "importWallet", "decryptWallet", "getWalletAddress",
                       "changePassword", "importKeystoreV3", "exportKeystoreV3", "unlockWallet"}));
  EXPECT_EQ(operation_named("hardenProcess")->task, false);
  EXPECT_EQ(operation_named("unlockSigner"), nullptr);
}

// Each argument's disclosure, by row: only documents and the kdf name are
// shown in a rejection; passwords and key texts are named by kind.
TEST(OperationTable, ShowsOnlyDocumentsAndTheKdfName) {
  constexpr Disclosure kSecret = Disclosure::kKindOnly;
  constexpr Disclosure kDocument = Disclosure::kFull;
  const std::vector<std::pair<std::string, std::vector<Disclosure>>> expected = {
      {"createWallet", {kSecret}},
      {"importWallet", {kSecret, kSecret}},
      {"decryptWallet", {kDocument, kSecret}},
      {"hardenProcess", {}},
      {"getWalletAddress", {kDocument}},
      {"changePassword", {kDocument, kSecret, kSecret}},
      {"importKeystoreV3", {kDocument, kSecret, kSecret, kSecret}},
      {"exportKeystoreV3", {kDocument, kSecret, kDocument, kSecret}},
      {"unlockWallet", {kDocument, kSecret}},
  };
  ASSERT_EQ(operations().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Operation& operation = operations()[i];
    EXPECT_EQ(operation.js_name, expected[i].first);
    const std::span<const Disclosure> read = read_disclosure(operation);
    EXPECT_EQ(std::vector<Disclosure>(read.begin(), read.end()), expected[i].second)
        << operation.js_name;
  }
}

}  // namespace
}  // namespace tolvane
