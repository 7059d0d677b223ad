// app/job_pool.h: the threads of the long jobs (scans, learning, ...) and of the
// asynchronous commands.
//
// A job is never cancelled, and one job may wait a long time on the disk or on a program it
// runs, so the pool does not make later jobs queue behind it: when no worker is idle it
// starts another one, up to a generous cap. Idle workers are kept for the next job.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dravolint::app {

class JobPool {
 public:
  explicit JobPool(std::size_t max_workers = 64);
  // Waits for every job already posted to finish.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Runs `job` on a worker thread. The job must not throw.
  void post(std::function<void()> job);

 private:
  void work();

  const std::size_t max_workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace dravolint::app
