// app/command_lane.h: one thread that runs the synchronous commands one at a time, in the
// order they arrive, so that a long apply never blocks the window and two store commands
// never interleave their read-modify-write.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace dravolint::app {

class CommandLane {
 public:
  CommandLane();
  // Runs every task already posted, then stops the thread.
  ~CommandLane();
  CommandLane(const CommandLane&) = delete;
  CommandLane& operator=(const CommandLane&) = delete;

  // Queues `task`; it runs after every task posted before it. The task must not throw.
  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace dravolint::app
