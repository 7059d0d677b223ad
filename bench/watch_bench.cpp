// The folder watch, in-process: starting a watch on the 100,000-drawing tree (beside
// `find -type f` on the same tree), a burst of 10,000 new files to the last "watch:checked"
// (beside the time the files took to write), and the latency of one alert.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_tree.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "watch/watch_state.h"

namespace {

using dravolint::bench::make_drawing_tree;
using dravolint::bench::run_find_count;
using dravolint::bench::ScratchDir;
using dravolint::bench::time_ms;
using Clock = std::chrono::steady_clock;

// Counts watch events under one mutex and wakes every waiter on each emit, whatever the event, so
// each wait re-checks its own condition.
class CountingSink final : public dravolint::records::EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (event == "watch:checked") {
      // Adds the number after the first ':' in the payload, e.g. "n:250" adds 250. If there is no
      // ':', find gives npos, npos + 1 wraps to 0, and the whole payload is parsed. Text that is
      // not a number makes std::stoull throw.
      checked_ += std::stoull(payload.substr(payload.find(':') + 1));
      // Stores when the latest count arrived. wait_checked returns this time, not the moment the
      // waiter woke.
      last_checked_ = Clock::now();
    } else if (event == "watch:alert") {
      ++alerts_;
    }
    changed_.notify_all();
  }
  // Waits until `checked` files were counted; returns when the last count arrived.
  Clock::time_point wait_checked(std::uint64_t checked) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Gives up after 60 s and still returns the last arrival time. Only the printed "counted"
    // figure shows whether the whole target was reached.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return checked_ >= checked; });
    return last_checked_;
  }
  bool wait_alerts(std::uint64_t alerts) {
    std::unique_lock<std::mutex> lock(mutex_);
    // False when 10 s pass before the alert count reaches the target; main then drops that sample.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return alerts_ >= alerts; });
  }
  std::uint64_t alerts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return alerts_;
  }
  std::uint64_t checked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return checked_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t checked_ = 0;
  std::uint64_t alerts_ = 0;
  Clock::time_point last_checked_;
};

// Sorts a copy and takes index size/2. For four values that is index 2, the upper of the two
// middle ones.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  ScratchDir dir;
  const std::string tree = dir.path() + "/tree";
  make_drawing_tree(tree, 100000);
  auto compiled = dravolint::rules::compile_ruleset(dravolint::rules::builtin_presets().at(1));
  if (!compiled.ok()) return 1;
  CountingSink sink;
  // Handed to every WatchState; nothing in this program changes it from 0.
  std::atomic<std::uint64_t> applying{0};
  (void)run_find_count(tree);  // warm the cache

  std::vector<double> starts, finds;
  // Each of the five rounds builds a fresh WatchState, so every start begins with no watch. find
  // is timed right after each start so both meet the same load.
  for (int i = 0; i < 5; ++i) {
    dravolint::watch::WatchState watches(sink, applying);
    starts.push_back(time_ms([&] {
      auto started = watches.start(tree, *compiled);
      if (!started.ok()) std::printf("start failed: %s\n", started.error().text.c_str());
    }));
    finds.push_back(time_ms([&] { (void)run_find_count(tree); }));
  }
  std::printf("start_watch on 100,000 files in 1,000 folders (in-process): %.1f ms\n",
              median(starts));
  std::printf("find -type f on the same tree: %.1f ms; ratio %.2f\n", median(finds),
              median(starts) / median(finds));

  dravolint::watch::WatchState watches(sink, applying);
  const std::string burst_root = dir.path() + "/burst";
  std::filesystem::create_directories(burst_root + "/in");
  // The burst uses its own empty folder, not the 100,000-file tree.
  if (!watches.start(burst_root, *compiled).ok()) return 1;
  // The sink is shared with the earlier watches, so counts they already reported are subtracted
  // through this baseline.
  const std::uint64_t before = sink.checked();
  // The clock starts before the files are written, so the reported time includes writing them.
  const Clock::time_point began = Clock::now();
  for (int i = 0; i < 10000; ++i) {
    std::ofstream(burst_root + "/in/" + std::to_string(i) + " " +
                  dravolint::bench::drawing_name(i));
  }
  const double written = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  const Clock::time_point last = sink.wait_checked(before + 10000);
  std::printf(
      "10,000-file burst: last watch:checked after %.1f ms (writing them took %.1f ms); counted "
      "%llu\n",
      std::chrono::duration<double, std::milli>(last - began).count(), written,
      static_cast<unsigned long long>(sink.checked() - before));

  std::vector<double> latencies;
  for (int i = 0; i < 200; ++i) {
    const std::string path = burst_root + "/late " + std::to_string(i) + ".dwg";
    // The count is read before the file exists, so the wait targets exactly one alert more.
    const std::uint64_t alerts = sink.alerts();
    const Clock::time_point t0 = Clock::now();
    std::ofstream(path).close();
    // Only alerts arriving within the 10 s wait are sampled; the printed count shows how many were
    // kept.
    if (sink.wait_alerts(alerts + 1)) {
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  std::printf("alert latency, median of %zu: %.3f ms\n", latencies.size(), median(latencies));
  return 0;
}
