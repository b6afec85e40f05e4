// The task pool's scheduling, and that each task reads its arguments as the
// synchronous function of the same name does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "boundary/session_exports.h"
#include "boundary/task_pool.h"
#include "boundary/tasks.h"
#include "boundary/wallet_exports.h"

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

// The intake of a task matches the synchronous function of its name, so a
// promise rejects exactly where the function throws.
TEST(TaskArguments, MatchTheSynchronousFunctions) {
  for (const TaskArguments& task : task_arguments()) {
    const ExportEntry* entry = nullptr;
    for (const ExportEntry& e : kWalletExports) {
      if (std::string_view(e.js_name) == task.name) entry = &e;
    }
    for (const ExportEntry& e : kSessionExports) {
      if (std::string_view(e.js_name) == task.name) entry = &e;
    }
    if (std::string_view(task.name) == "unlockWallet") {
      // The signer's own intake: the document in full, the password by kind.
      EXPECT_EQ(task.count, 2u);
      EXPECT_EQ(task.disclosure[0], Disclosure::kFull);
      EXPECT_EQ(task.disclosure[1], Disclosure::kKindOnly);
      continue;
    }
    ASSERT_NE(entry, nullptr) << task.name;
    EXPECT_EQ(task.count, entry->argument_count) << task.name;
    for (size_t i = 0; i < task.count; ++i) {
      EXPECT_EQ(task.disclosure[i], entry->disclosure[i]) << task.name << " argument " << i;
    }
  }
}

}  // namespace
}  // namespace tolvane
