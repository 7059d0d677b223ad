// app/app_state.h: what one running App holds. Only the command layer includes this.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/command_lane.h"
#include "app/dispatch.h"
#include "app/job_pool.h"

namespace dravolint::app {

struct App::State {
  explicit State(AppConfig c) : config(c) {}

  AppConfig config;
  // Batches being applied or undone; the folder watch stays deaf while it is above zero.
  std::atomic<std::uint64_t> applying{0};
  JobPool jobs;
  // Declared last, so destroyed first: queued commands finish before the pool stops.
  CommandLane lane;
};

}  // namespace dravolint::app
