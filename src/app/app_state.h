// app/app_state.h: what one running App holds. Only the command layer includes this.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "app/app.h"
#include "app/command_lane.h"
#include "app/job_pool.h"
#include "records/event_sink.h"
#include "watch/watch_state.h"

namespace dravolint::app {

struct App::State {
  explicit State(AppConfig c)
      : config(std::move(c)),
        own_secrets(config.secrets == nullptr ? platform::make_system_secret_store() : nullptr),
        watches(config.events != nullptr ? *config.events : no_events, applying) {}

  // The secret store every key command and AI request goes through.
  platform::SecretStore& secrets() {
    return config.secrets != nullptr ? *config.secrets : *own_secrets;
  }

  AppConfig config;
  // The session's Secret Service when the front end gave no store; it connects per call.
  std::unique_ptr<platform::SecretStore> own_secrets;
  // Set when the App is being destroyed: a crash upload ends before its next record, so
  // closing the program waits for one request at most.
  std::atomic<bool> stopping{false};
  // Batches being applied or undone; the folder watch stays deaf while it is above zero.
  std::atomic<std::uint64_t> applying{0};
  records::NullEventSink no_events;  // where watch events go when the App has no sink
  // The folder watches. Destroyed after the lane, so a queued start_watch cannot start a
  // watch that nothing stops; every watch is stopped before the App is gone.
  watch::WatchState watches;
  JobPool jobs;
  // Declared last, so destroyed first: queued commands finish before the pool stops.
  CommandLane lane;
};

}  // namespace dravolint::app
