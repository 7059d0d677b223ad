// Helpers for the folder watch tests: a standard, and a sink that tests wait on with a
// deadline, never a fixed sleep.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "records/event_sink.h"
#include "rules/compile.h"

namespace dravolint::watch::test {

// Discipline-Number, upper case, judged for .dwg only: "A-001.dwg" complies, "a-001.dwg"
// is fixable, "notes.dwg" needs review; "*.bak", "_old" and "Thumbs.db" are ignored.
inline rules::CompiledRuleset drawing_standard() {
  records::Ruleset ruleset;
  ruleset.name = "test";
  ruleset.separator = "-";
  ruleset.fields = {
      records::Field{"Discipline", records::FieldKind::Enum{{"A", "S", "M"}}, records::Case::upper},
      records::Field{"Number", records::FieldKind::Sequence{3}}};
  ruleset.apply_ext = {"dwg"};
  ruleset.ignore = {"*.bak", "_old", "Thumbs.db"};
  auto compiled = rules::compile_ruleset(ruleset);
  EXPECT_TRUE(compiled.ok()) << compiled.error().text;
  return std::move(compiled.value());
}

struct Event {
  std::string name;     // "watch:alert", ...
  std::string payload;  // compact JSON
};

class EventRecorder final : public records::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      events_.push_back({std::string(event), std::move(payload_json)});
      ++waiting_;
      changed_.notify_all();
      // A held sink keeps the watch thread inside emit: its later records stay queued.
      changed_.wait(lock, [&] { return !held_; });
      --waiting_;
    }
    changed_.notify_all();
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

  std::vector<Event> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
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

  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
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

}  // namespace dravolint::watch::test
