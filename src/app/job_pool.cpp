/*
 * Runs posted jobs on worker threads that post starts on demand and that stay for later jobs.
 * Workers drain one shared queue under a single mutex. The destructor sets stopping_ and joins
 * every worker, and a worker returns only once the queue is empty, so queued jobs still run.
 */
#include "app/job_pool.h"

#include <cassert>
#include <utility>

namespace dravolint::app {

JobPool::JobPool(std::size_t max_workers) : max_workers_(max_workers) {
  assert(max_workers_ > 0);
}

JobPool::~JobPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void JobPool::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(job));
  // Every queued job beyond the idle workers gets a worker of its own while the cap allows.
  if (queue_.size() > idle_ && workers_.size() < max_workers_) {
    workers_.emplace_back([this] { work(); });
  } else {
    wake_.notify_one();
  }
}

void JobPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      // The lock is released while the job runs, so post and the other workers are not held up by
      // it.
      lock.unlock();
      job();
      lock.lock();
      continue;
    }
    if (stopping_) return;
    // idle_ counts waiting workers so post can tell whether a queued job would find one; it
    // changes only under the mutex.
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
  }
}

}  // namespace dravolint::app
