// Helpers for the command-layer tests: an App on a private data folder, a blocking call
// through dispatch_command, and a recording opener.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch.h"
#include "platform/opener.h"
#include "records/event_sink.h"

namespace dravolint::app::testing_support {

// Calls the command and waits for its one answer.
inline Reply call(App& app, const std::string& name, const std::string& args = "{}") {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  dispatch_command(app, name, args, [promise](Reply r) { promise->set_value(std::move(r)); });
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << name << " never answered";
    return Reply{false, "no answer"};
  }
  return future.get();
}

class RecordingOpener final : public platform::Opener {
 public:
  Status open_url(const std::string& url) override { return record("url " + url); }
  Status open_path(const std::string& path) override { return record("path " + path); }
  Status reveal_path(const std::string& path) override { return record("reveal " + path); }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The next calls fail with this text (empty: succeed).
  void fail_with(std::string text) { failure_ = std::move(text); }

 private:
  Status record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (!failure_.empty()) return Error{failure_};
    return Ok{};
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::string failure_;
};

class RecordingEventSink final : public records::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::string(event) + " " + payload_json);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace dravolint::app::testing_support
