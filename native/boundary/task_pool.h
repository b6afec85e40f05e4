// A pool of native threads for long operations (key derivations), so that
// they block neither the JavaScript thread nor libuv's own thread pool, which
// file and DNS work share. Knows nothing of Node-API: each job finishes
// itself (boundary/task.h posts its result back to JavaScript).
#pragma once

#include <condition_variable>
#include <cstddef>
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
  // Runs the job on a pool thread, to its end.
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
  // A pool that runs at most `threads` jobs at a time (at least 1). Threads
  // start when jobs need them and then wait for more; none start before.
  explicit TaskPool(size_t threads);
  // Closes every job, abandons the queued ones and joins every thread: takes
  // as long as the running jobs take to stop.
  ~TaskPool();

  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Sets how many jobs may run at a time (at least 1). Running jobs go on;
  // threads beyond the new size stay, waiting, and run jobs again only while
  // fewer than `threads` run.
  void set_threads(size_t threads);

  // Queues `job`; jobs start in the order they were submitted. Returns false,
  // queuing nothing, if no thread can be started for it (the system refused).
  bool submit(std::shared_ptr<PoolJob> job);

  // Closes every queued and running job (PoolJob::close). The jobs still
  // run (the queued ones finish at once) and the pool takes new jobs as
  // before.
  void close_jobs();

 private:
  // Starts the threads that the queue needs and the size allows. Called
  // with mutex_ held.
  void start_threads();
  void work() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<PoolJob>> queue_;
  std::vector<std::shared_ptr<PoolJob>> running_;
  std::vector<std::thread> threads_;
  size_t limit_;
  size_t idle_ = 0;
  bool ending_ = false;
};

}  // namespace tolvane
