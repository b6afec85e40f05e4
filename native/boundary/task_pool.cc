#include "boundary/task_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tolvane {

TaskPool::TaskPool(size_t threads, uint64_t memory)
    : limit_(std::max<size_t>(threads, 1)), budget_(std::max<uint64_t>(memory, 1)) {}

TaskPool::~TaskPool() {
  std::deque<Entry> abandoned;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    for (const Entry& entry : running_) entry.job->close();
    abandoned.swap(queue_);
  }
  wake_.notify_all();
  for (const Entry& entry : abandoned) entry.job->abandon();
  for (std::thread& thread : threads_) thread.join();
}

void TaskPool::set_threads(size_t threads) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = std::max<size_t>(threads, 1);
  start_threads();
}

void TaskPool::set_memory(uint64_t memory) {
  std::lock_guard<std::mutex> lock(mutex_);
  budget_ = std::max<uint64_t>(memory, 1);
  start_threads();
}

bool TaskPool::submit(std::shared_ptr<PoolJob> job, uint64_t memory) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back({std::move(job), memory});
  start_threads();
  if (idle_ == 0 && running_.empty()) {
    queue_.pop_back();  // no thread exists, none could start: nothing would run it
    return false;
  }
  return true;
}

bool TaskPool::withdraw(const PoolJob* job) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto queued = std::find_if(queue_.begin(), queue_.end(),
                                   [job](const Entry& entry) { return entry.job.get() == job; });
  if (queued == queue_.end()) return false;
  queue_.erase(queued);
  start_threads();  // the jobs behind it may fit now
  return true;
}

void TaskPool::close_jobs() {
  std::deque<Entry> closed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : running_) entry.job->close();
    closed.swap(queue_);
    for (const Entry& entry : closed) entry.job->close();
  }
  // Closed, they finish at once: none waits for a thread or for memory.
  for (const Entry& entry : closed) entry.job->run();
}

bool TaskPool::fits(size_t running, uint64_t in_use, uint64_t memory) const {
  if (running >= limit_) return false;
  if (running == 0) return true;  // alone, whatever it needs
  return memory <= budget_ && in_use <= budget_ - memory;
}

size_t TaskPool::startable() const {
  size_t running = running_.size();
  uint64_t in_use = in_use_;
  size_t count = 0;
  // From the front only: a job that does not fit holds back those behind it.
  for (const Entry& entry : queue_) {
    if (!fits(running, in_use, entry.memory)) break;
    ++running;
    in_use += entry.memory;  // within the budget, or the one job alone: no wrap
    ++count;
  }
  return count;
}

void TaskPool::start_threads() {
  // Every thread either runs a job or waits (idle_). Enough waiting ones for
  // the jobs that may start now, as far as the size allows.
  const size_t wanted = startable();
  while (idle_ < wanted && running_.size() + idle_ < limit_) {
    try {
      threads_.emplace_back(&TaskPool::work, this);
    } catch (const std::system_error&) {
      break;  // the threads there are take the queue in turn
    }
    ++idle_;  // waiting until it takes a job
  }
  if (wanted > 0) wake_.notify_all();
}

void TaskPool::work() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] {
      return ending_ || (!queue_.empty() && fits(running_.size(), in_use_, queue_.front().memory));
    });
    if (ending_) return;
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    --idle_;
    in_use_ += entry.memory;
    running_.push_back(entry);
    lock.unlock();
    entry.job->run();
    lock.lock();
    running_.erase(std::find_if(running_.begin(), running_.end(),
                                [&](const Entry& held) { return held.job == entry.job; }));
    in_use_ -= entry.memory;
    ++idle_;
    // The thread and the memory it held may let queued jobs start now.
    start_threads();
  }
}

}  // namespace tolvane
