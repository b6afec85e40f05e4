// A pool of native threads for long operations (key derivations), so that
// they block neither the JavaScript thread nor libuv's own thread pool, which
// file and DNS work share. It starts jobs while both the number running and
// the sum of their working memory stay within its limits, so that a queue of
// costly documents cannot take more memory than it was given. Knows nothing
// of Node-API: each job finishes itself (boundary/task.h posts its result
// back to JavaScript).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane {

// A unit of work for a TaskPool.
class PoolJob {
 public:
  virtual ~PoolJob() = default;
  // Runs the job to its end: on a pool thread, or, for a job that was closed
  // (or stopped by its owner) while it was queued, on the thread that took it
  // out of the queue (TaskPool::close_jobs, TaskPool::withdraw), where it
  // must finish at once.
  virtual void run() noexcept = 0;
  // Asks the job to stop because its pool closes: a queued job must then
  // finish at once when it runs, a running one soon. From any thread; must
  // not block.
  virtual void close() noexcept = 0;
  // Called instead of run() for a job still queued when the pool is
  // destroyed, on the destroying thread.
  virtual void abandon() noexcept = 0;
};

class TaskPool {
 public:
  // A pool that runs at most `threads` jobs at a time (at least 1) whose
  // working memory together is at most `memory` bytes (at least 1). Threads
  // start when jobs need them and then wait for more; none start before.
  TaskPool(size_t threads, uint64_t memory);
  // Closes every job, abandons the queued ones and joins every thread: takes
  // as long as the running jobs take to stop.
  ~TaskPool();

  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Sets how many jobs may run at a time (at least 1), or how much working
  // memory they may take together (at least 1 byte). Running jobs go on;
  // queued ones start only within the new limits, and threads beyond the new
  // size stay, waiting.
  void set_threads(size_t threads);
  void set_memory(uint64_t memory);

  // Queues `job`, which maps at most `memory` bytes of working memory while
  // it runs. Jobs start in the order they were submitted, each once it fits:
  // fewer than `threads` run, and its memory and theirs stay within the
  // budget. One larger than the whole budget starts when nothing runs, and
  // runs alone. A job never starts before one submitted earlier, even when it
  // would fit where the earlier one does not, so that a costly job is never
  // held back by cheaper ones that keep arriving. Returns false, queuing
  // nothing, if no thread can be started for it (the system refused).
  bool submit(std::shared_ptr<PoolJob> job, uint64_t memory);

  // Takes `job` out of the queue if it is still there and returns whether it
  // was: the caller, which stopped it first, then runs it (it finishes at
  // once), so that a stopped job does not wait for its turn.
  bool withdraw(const PoolJob* job);

  // Closes every queued and running job (PoolJob::close). The running ones
  // stop soon; the queued ones leave the queue and are run here, on the
  // calling thread, where they finish at once. The pool takes new jobs as
  // before.
  void close_jobs();

 private:
  struct Entry {
    std::shared_ptr<PoolJob> job;
    uint64_t memory;
  };

  // Whether a job of `memory` bytes may start beside `running` jobs that
  // hold `in_use` bytes. Called with mutex_ held.
  bool fits(size_t running, uint64_t in_use, uint64_t memory) const;
  // How many queued jobs, from the front, may start now. Called with mutex_
  // held.
  size_t startable() const;
  // Starts the threads that the startable jobs need and the size allows, and
  // wakes waiting ones. Called with mutex_ held.
  void start_threads();
  void work() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> queue_;
  std::vector<Entry> running_;
  std::vector<std::thread> threads_;
  size_t limit_;
  uint64_t budget_;
  uint64_t in_use_ = 0;  // the memory of running_
  size_t idle_ = 0;
  bool ending_ = false;
};

}  // namespace tolvane
