/*
 * Runs posted tasks in order on one worker thread: post appends under the mutex and wakes the
 * worker, run takes one task at a time, and the destructor sets stopping_ and joins.
 */
#include "app/command_lane.h"

#include <utility>

namespace dravolint::app {

CommandLane::CommandLane() : thread_([this] { run(); }) {}

CommandLane::~CommandLane() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CommandLane::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void CommandLane::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // A request already queued is still answered: its responder must be called once.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run outside the lock, so post can keep queueing while a task runs.
    task();
  }
}

}  // namespace dravolint::app
