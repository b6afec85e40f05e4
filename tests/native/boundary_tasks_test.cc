// The task pool's scheduling, by threads and by a memory budget, and the one
// operation table that the functions and the tasks are made from, with the
// working memory of each task.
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
#include "fixtures/native/keystore_documents.h"
#include "fixtures/native/v3_files.h"

namespace tolvane {
namespace {

// What the jobs of one test did, in order, under one lock.
struct Journal {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  int running = 0;
  int most_running = 0;
  uint64_t memory = 0;  // of the jobs running
  uint64_t most_memory = 0;
  bool released = false;             // lets every held job finish
  std::set<std::string> let_finish;  // lets the jobs of these names finish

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
  // The events so far.
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  void release(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    let_finish.insert(name);
    changed.notify_all();
  }
  // Where `event` is in the events so far, or their count if it is not.
  size_t position(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(events.begin(), events.end(), event) - events.begin();
  }
};

// A job that notes its start, waits until released (or closed) and notes
// how it ended.
class HeldJob final : public PoolJob {
 public:
  HeldJob(Journal& journal, std::string name, uint64_t memory)
      : journal_(journal), name_(std::move(name)), memory_(memory) {}

  void run() noexcept override {
    std::unique_lock<std::mutex> lock(journal_.mutex);
    journal_.events.push_back("start " + name_);
    journal_.most_running = std::max(journal_.most_running, ++journal_.running);
    journal_.memory += memory_;
    journal_.most_memory = std::max(journal_.most_memory, journal_.memory);
    journal_.changed.notify_all();
    journal_.changed.wait(lock, [&] {
      return journal_.released || journal_.let_finish.count(name_) != 0 || closed_;
    });
    --journal_.running;
    journal_.memory -= memory_;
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
  uint64_t memory_;
  bool closed_ = false;  // under journal_.mutex
};

// A held job that counts `memory` bytes while it runs; its pool is told the
// same.
std::shared_ptr<PoolJob> held(Journal& journal, std::string name, uint64_t memory = 0) {
  return std::make_shared<HeldJob>(journal, std::move(name), memory);
}

// A budget that never holds a job back.
constexpr uint64_t kAnyMemory = UINT64_MAX;
constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(TaskPool, RunsAtMostItsSizeInSubmissionOrder) {
  Journal journal;
  {
    TaskPool pool(2, kAnyMemory);
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(pool.submit(held(journal, name), 0));
    ASSERT_TRUE(journal.wait_for(2));
    journal.release();
    ASSERT_TRUE(journal.wait_for(8));
  }
  EXPECT_EQ(journal.most_running, 2);
  // a and b are taken first; their threads note them in either order.
  EXPECT_EQ(std::set<std::string>(journal.events.begin(), journal.events.begin() + 2),
            (std::set<std::string>{"start a", "start b"}));
  EXPECT_EQ(std::count_if(journal.events.begin(), journal.events.end(),
                          [](const std::string& e) { return e.rfind("done", 0) == 0; }),
            4);
}

TEST(TaskPool, GrowsWhenResizedAndClosesQueuedAndRunningJobs) {
  Journal journal;
  TaskPool pool(1, kAnyMemory);
  ASSERT_TRUE(pool.submit(held(journal, "a"), 0));
  ASSERT_TRUE(pool.submit(held(journal, "b"), 0));
  ASSERT_TRUE(journal.wait_for(1));
  pool.set_threads(2);  // b starts beside a
  ASSERT_TRUE(journal.wait_for(2));
  EXPECT_EQ(journal.events[1], "start b");
  EXPECT_EQ(journal.most_running, 2);
  ASSERT_TRUE(pool.submit(held(journal, "c"), 0));  // queued: both threads are busy
  pool.close_jobs();
  // c left the queue and ended here, closed, before close_jobs returned; a
  // and b stop on their threads.
  const std::vector<std::string> at_return = journal.seen();
  EXPECT_NE(std::find(at_return.begin(), at_return.end(), "closed c"), at_return.end());
  ASSERT_TRUE(journal.wait_for(6));
  EXPECT_EQ(std::count(journal.events.begin(), journal.events.end(), "closed c"), 1);
}

// Jobs start in order while their memory fits: c (4 MiB) waits for a to end,
// and d (1 MiB), which would fit beside a and b, waits behind c.
TEST(TaskPool, StartsJobsInOrderWhileTheirMemoryFitsTheBudget) {
  Journal journal;
  TaskPool pool(4, 10 * kMiB);
  const std::vector<std::pair<std::string, uint64_t>> jobs = {
      {"a", 4 * kMiB}, {"b", 4 * kMiB}, {"c", 4 * kMiB}, {"d", 1 * kMiB}};
  for (const auto& [name, memory] : jobs)
    ASSERT_TRUE(pool.submit(held(journal, name, memory), memory));
  ASSERT_TRUE(journal.wait_for(2));
  journal.release("a");
  ASSERT_TRUE(journal.wait_for(5));  // a done, c and d started
  EXPECT_LT(journal.position("done a"), journal.position("start c"));
  EXPECT_LT(journal.position("done a"), journal.position("start d"));  // no overtaking
  EXPECT_EQ(journal.most_memory, 9 * kMiB);
  journal.release();
  ASSERT_TRUE(journal.wait_for(8));
}

// A job larger than the whole budget starts once nothing runs, and nothing
// starts beside it, not even a job that needs no memory.
TEST(TaskPool, RunsAJobLargerThanTheBudgetAlone) {
  Journal journal;
  TaskPool pool(4, 10 * kMiB);
  ASSERT_TRUE(pool.submit(held(journal, "a", kMiB), kMiB));
  ASSERT_TRUE(pool.submit(held(journal, "big", 64 * kMiB), 64 * kMiB));
  ASSERT_TRUE(pool.submit(held(journal, "free", 0), 0));
  ASSERT_TRUE(journal.wait_for(1));
  journal.release("a");
  ASSERT_TRUE(journal.wait_for(3));
  journal.release("big");
  ASSERT_TRUE(journal.wait_for(5));
  journal.release("free");
  ASSERT_TRUE(journal.wait_for(6));
  EXPECT_EQ(journal.seen(), (std::vector<std::string>{"start a", "done a", "start big", "done big",
                                                      "start free", "done free"}));
  EXPECT_EQ(journal.most_running, 1);
}

// A larger budget, or the job that held the queue back leaving it, starts
// queued jobs beside the running ones at once.
TEST(TaskPool, MoreMemoryOrAWithdrawnJobStartsQueuedOnes) {
  Journal journal;
  TaskPool pool(4, 4 * kMiB);
  ASSERT_TRUE(pool.submit(held(journal, "a", 4 * kMiB), 4 * kMiB));
  ASSERT_TRUE(pool.submit(held(journal, "b", 4 * kMiB), 4 * kMiB));
  ASSERT_TRUE(journal.wait_for(1));
  pool.set_memory(8 * kMiB);
  ASSERT_TRUE(journal.wait_for(2));  // b beside a, neither released
  EXPECT_EQ(journal.seen(), (std::vector<std::string>{"start a", "start b"}));

  const std::shared_ptr<PoolJob> large = held(journal, "large", 8 * kMiB);
  ASSERT_TRUE(pool.submit(large, 8 * kMiB));
  ASSERT_TRUE(pool.submit(held(journal, "c", 0), 0));  // behind large
  EXPECT_TRUE(pool.withdraw(large.get()));
  EXPECT_FALSE(pool.withdraw(large.get()));  // once only
  ASSERT_TRUE(journal.wait_for(3));          // c beside a and b
  EXPECT_EQ(journal.seen().back(), "start c");
  journal.release();
  ASSERT_TRUE(journal.wait_for(6));
  // The withdrawn job is its caller's to run: the pool never did.
  EXPECT_EQ(journal.position("start large"), journal.seen().size());
}

TEST(TaskPool, DestructionClosesRunningJobsAndAbandonsQueuedOnes) {
  Journal journal;
  {
    TaskPool pool(1, kAnyMemory);
    ASSERT_TRUE(pool.submit(held(journal, "a"), 0));
    ASSERT_TRUE(pool.submit(held(journal, "b"), 0));
    ASSERT_TRUE(journal.wait_for(1));
    EXPECT_FALSE(pool.withdraw(nullptr));  // no job of the pool
  }                                        // joins: a must have been closed, or this would hang
  // a ends on its thread while b is abandoned on this one: either comes first.
  ASSERT_EQ(journal.events.size(), 3u);
  EXPECT_EQ(journal.events[0], "start a");
  EXPECT_EQ(std::set<std::string>(journal.events.begin() + 1, journal.events.end()),
            (std::set<std::string>{"abandoned b", "closed a"}));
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

// The working memory of every task, read from its argument texts: what
// scrypt maps, 128 * r * (N + p + 2) bytes, for each derivation that may
// run at once, and nothing for one that fails before deriving.
TEST(OperationTable, KnowsEachTasksWorkingMemoryFromItsArguments) {
  const auto scrypt = [](uint64_t n, uint64_t r, uint64_t p) { return 128 * r * (n + p + 2); };
  const uint64_t sealing = scrypt(uint64_t{1} << 18, 8, 1);
  // kSealedDocument with other kdf parameters (it has n 1024, r 8, p 1).
  const auto document = [](const std::string& params) {
    std::string text = kSealedDocument;
    const std::string at = R"("n":1024,"r":8,"p":1)";
    return text.replace(text.find(at), at.size(), params);
  };
  const std::string v3_scrypt = kV3ScryptFile;  // n 16, r 1, p 1
  struct Case {
    const char* operation;
    std::vector<std::string> arguments;
    uint64_t memory;
  };
  const std::vector<Case> cases = {
      {"createWallet", {"pw"}, sealing},
      {"importWallet", {kSealedKey, "pw"}, sealing},
      {"getWalletAddress", {kSealedDocument}, 0},
      {"decryptWallet", {kSealedDocument, "pw"}, scrypt(1024, 8, 1)},
      {"unlockWallet", {kSealedDocument, "pw"}, scrypt(1024, 8, 1)},
      // n rounds down to a power of two, as opening does.
      {"decryptWallet", {document(R"("n":1500,"r":2,"p":3)"), "pw"}, scrypt(1024, 2, 3)},
      // The corners of the caps: the largest working array, the largest
      // mixing buffer.
      {"decryptWallet", {document(R"("n":1048576,"r":8,"p":1)"), "pw"}, scrypt(1 << 20, 8, 1)},
      {"decryptWallet", {document(R"("n":512,"r":1,"p":131072)"), "pw"}, scrypt(512, 1, 131072)},
      // Refused before any derivation: beyond the caps, against scrypt's
      // rules, or no document at all.
      {"decryptWallet", {document(R"("n":1048576,"r":16,"p":1)"), "pw"}, 0},
      {"decryptWallet", {document(R"("n":0,"r":8,"p":1)"), "pw"}, 0},
      {"decryptWallet", {"{}", "pw"}, 0},
      // Opening and sealing may overlap.
      {"changePassword", {kSealedDocument, "pw", "new"}, scrypt(1024, 8, 1) + sealing},
      {"changePassword", {"{}", "pw", "new"}, sealing},
      // The file's derivation and the sealing key's on the second thread;
      // a second try with the password's NFKC form comes after the first.
      {"importKeystoreV3", {v3_scrypt, "pw", "", "new"}, scrypt(16, 1, 1) + sealing},
      {"importKeystoreV3", {v3_scrypt, "ｐｗ", "pw", "new"}, scrypt(16, 1, 1) + sealing},
      {"importKeystoreV3", {kV3Pbkdf2File, "pw", "", "new"}, sealing},
      {"importKeystoreV3", {"not json", "pw", "", "new"}, 0},
      {"exportKeystoreV3", {kSealedDocument, "pw", "scrypt", "out"}, scrypt(1024, 8, 1) + sealing},
      {"exportKeystoreV3", {kSealedDocument, "pw", "pbkdf2", "out"}, scrypt(1024, 8, 1)},
      {"exportKeystoreV3", {kSealedDocument, "pw", "argon2", "out"}, 0},
  };
  for (const Case& c : cases) {
    const Operation* operation = operation_named(c.operation);
    ASSERT_NE(operation, nullptr) << c.operation;
    ASSERT_EQ(c.arguments.size(), operation->argument_count) << c.operation;
    ArgumentStrings arguments;
    for (size_t i = 0; i < c.arguments.size(); ++i)
      arguments[i] = SecretText::copy_of(c.arguments[i]);
    EXPECT_EQ(operation->memory(arguments), c.memory) << c.operation << " " << c.arguments[0];
  }
}

}  // namespace
}  // namespace tolvane
