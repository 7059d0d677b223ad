// app/app_state.h: what one running App holds. Only the command layer includes this.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/command_lane.h"
#include "app/dispatch.h"
#include "app/job_pool.h"
#include "records/event_sink.h"
#include "watch/watch_state.h"

namespace dravolint::app {

struct App::State {
  explicit State(AppConfig c)
      : config(c), watches(c.events != nullptr ? *c.events : no_events, applying) {}

  AppConfig config;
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
