// support/command_fixture.h: the command layer as the page meets it. An App on a private
// data folder, a blocking call through dispatch_command, and a recording opener.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/args.h"
#include "app/dispatch.h"
#include "json/value.h"
#include "platform/opener.h"
#include "records/ruleset.h"
#include "rules/builtins.h"
#include "support/event_sink.h"
#include "support/temp_dir.h"

namespace dravolint::testing {

// Calls the command and waits for its one answer.
inline app::Reply call(app::App& app, const std::string& name, const std::string& args = "{}") {
  auto promise = std::make_shared<std::promise<app::Reply>>();
  auto future = promise->get_future();
  app::dispatch_command(app, name, args,
                        [promise](app::Reply r) { promise->set_value(std::move(r)); });
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << name << " never answered";
    return app::Reply{false, "no answer"};
  }
  return future.get();
}

// A JSON text the test wrote itself; a typing mistake fails loudly here.
inline app::Json parse(const std::string& text) {
  auto parsed = json::parse_json_value(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? std::move(parsed.value()) : app::Json();
}

// The templates' "Tidy names" standard as a command argument: lower-case, dashes, the usual
// ignore patterns.
inline std::string tidy_template_json() {
  for (const records::Ruleset& r : rules::list_templates()) {
    if (r.name == "Tidy names (lowercase, dashes)") return records::ruleset_to_json(r);
  }
  ADD_FAILURE() << "no tidy template";
  return "{}";
}

// An App on dir_/data with events_ as its sink, made fresh for each test. A fixture that
// needs a tray, a secret store or loopback endpoints adds them in config().
class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override { app_ = make(); }
  std::string data() const { return dir_ / "data"; }
  virtual app::AppConfig config() { return {.data_dir = data(), .events = &events_}; }
  // Another App on the same data folder: what a restart of the program finds.
  std::unique_ptr<app::App> make() { return app::make_app(config()); }

  app::Reply run(const std::string& name, const app::Json& args) {
    return call(*app_, name, args.dump());
  }
  // The arguments as JSON text, exactly as given (a malformed text reaches the command).
  app::Reply run_text(const std::string& name, const std::string& args) {
    return call(*app_, name, args);
  }

  TempDir dir_;
  RecordingEventSink events_;
  std::unique_ptr<app::App> app_;
};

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

}  // namespace dravolint::testing
