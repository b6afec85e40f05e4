#include "boundary/task_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tolvane {

TaskPool::TaskPool(size_t threads) : limit_(std::max<size_t>(threads, 1)) {}

TaskPool::~TaskPool() {
  std::deque<std::shared_ptr<PoolJob>> abandoned;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    for (const std::shared_ptr<PoolJob>& job : running_) job->close();
    abandoned.swap(queue_);
  }
  wake_.notify_all();
  for (const std::shared_ptr<PoolJob>& job : abandoned) job->abandon();
  for (std::thread& thread : threads_) thread.join();
}

void TaskPool::set_threads(size_t threads) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = std::max<size_t>(threads, 1);
  start_threads();
  wake_.notify_all();  // waiting threads may run queued jobs now
}

bool TaskPool::submit(std::shared_ptr<PoolJob> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(job));
  start_threads();
  if (idle_ == 0 && running_.empty()) {
    queue_.pop_back();  // no thread exists, none could start: nothing would run it
    return false;
  }
  wake_.notify_one();
  return true;
}

void TaskPool::start_threads() {
  // Every thread either runs a job or waits (idle_). Enough waiting ones for
  // the queue, as far as the size allows.
  while (idle_ < queue_.size() && running_.size() + idle_ < limit_) {
    try {
      threads_.emplace_back(&TaskPool::work, this);
    } catch (const std::system_error&) {
      return;  // the threads there are take the queue in turn
    }
    ++idle_;  // waiting until it takes a job
  }
}

void TaskPool::close_jobs() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::shared_ptr<PoolJob>& job : queue_) job->close();
  for (const std::shared_ptr<PoolJob>& job : running_) job->close();
}

void TaskPool::work() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || (!queue_.empty() && running_.size() < limit_); });
    if (ending_) return;
    std::shared_ptr<PoolJob> job = std::move(queue_.front());
    queue_.pop_front();
    --idle_;
    running_.push_back(job);
    lock.unlock();
    job->run();
    lock.lock();
    running_.erase(std::find(running_.begin(), running_.end(), job));
    ++idle_;
    // A job that waited for a free slot may start now.
    if (!queue_.empty()) wake_.notify_one();
  }
}

}  // namespace tolvane
