// support/event_sink.h: the one event sink tests hand to the core. It records every event
// and lets a test wait, with a deadline, for the events that show a state (never a fixed
// sleep), or hold the emitting thread inside emit to see what queues behind it.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "records/event_sink.h"

namespace dravolint::testing {

struct Event {
  std::string name;     // "watch:alert", "scan:progress", ...
  std::string payload;  // compact JSON
};

class RecordingEventSink final : public records::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      events_.push_back({std::string(event), std::move(payload_json)});
      ++waiting_;
      changed_.notify_all();
      // A held sink keeps the emitting thread inside emit: its later events stay queued.
      changed_.wait(lock, [&] { return !held_; });
      --waiting_;
    }
    changed_.notify_all();
  }

  std::vector<Event> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // Each event as one line "name payload", in the order they came.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Event& e : events_) out.push_back(e.name + " " + e.payload);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // Waits until a thread is stopped inside emit by hold().
  bool wait_until_held_in_emit() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ > 0; });
  }

  // Waits until `done` holds for the events so far; fails the test after `limit`.
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_for(lock, limit, [&] { return done(events_); })) return true;
    ADD_FAILURE() << "the awaited events did not arrive; got " << events_.size();
    return false;
  }
  // Waits for an event of that name whose payload holds `part`.
  bool wait_for_event(const std::string& name, const std::string& part,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return wait_for(
        [&](const std::vector<Event>& events) {
          for (const Event& e : events) {
            if (e.name == name && e.payload.find(part) != std::string::npos) return true;
          }
          return false;
        },
        limit);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
  bool held_ = false;
  int waiting_ = 0;
};

// The events of one name, payloads only.
inline std::vector<std::string> payloads(const std::vector<Event>& events,
                                         const std::string& name) {
  std::vector<std::string> out;
  for (const Event& e : events) {
    if (e.name == name) out.push_back(e.payload);
  }
  return out;
}

}  // namespace dravolint::testing
