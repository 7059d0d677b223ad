// watch/watch_state.h: every folder being watched, under one lock.
//
// The command layer holds one WatchState for the App's life and runs start_watch,
// stop_watch and list_watches through it. A folder is known by its canonical path, letter
// case kept (on Linux /data/Jobs and /data/jobs are two folders), and two watches never
// overlap: a watch already covers every folder below its own.
//   watch::WatchState watches(sink, applying);
//   auto started = watches.start("/data/job-42", compiled);
//   watches.drain_all(std::chrono::seconds(2));  // before an apply lowers its count
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "records/event_sink.h"
#include "result.h"
#include "rules/compiled_ruleset.h"
#include "watch/folder_watch.h"
#include "watch/own_changes.h"

namespace dravolint::watch {

class WatchState {
 public:
  WatchState(records::EventSink& events, const std::atomic<std::uint64_t>& applying,
             WatchOptions options = {});
  // Stops every watch.
  ~WatchState();
  WatchState(const WatchState&) = delete;
  WatchState& operator=(const WatchState&) = delete;

  // Watches `path` against `ruleset` and returns `path` unchanged. The same folder watched
  // again (by any spelling) is replaced, with a fresh alert memory. Fails with
  // "Folder not found: {path}" when nothing is there, "Not a folder: {path}" (also for a path
  // that is not absolute, not UTF-8 or holds NUL),
  // the overlap text quoting the watched path, or FolderWatch::start's texts; a failure
  // leaves every watch as it was.
  Result<std::string> start(const std::string& path, const rules::CompiledRuleset& ruleset);
  // Stops the watch of `path`, found by canonical path or by the path it was started with
  // (so a watched folder that was deleted can still be stopped). Not watched: no error.
  void stop(const std::string& path);
  void stop_all();
  // The paths the watches were started with, in the order they were started.
  std::vector<std::string> list() const;
  // Has every watch handle the records queued so far, waiting at most `limit` in all.
  void drain_all(std::chrono::milliseconds limit);
  // Whether any folder is watched.
  bool any() const;
  // The files the program's own batches put in place, which every watch stays quiet about.
  OwnChanges& own_changes() { return own_changes_; }

 private:
  struct Entry {
    std::string canonical;
    std::unique_ptr<FolderWatch> watch;
  };

  records::EventSink& events_;
  const std::atomic<std::uint64_t>& applying_;
  const WatchOptions options_;
  OwnChanges own_changes_;  // declared before the watches, which read it, so it outlives them
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // guarded by mutex_
};

// "That folder overlaps one you're already watching ({watched}). ..."
std::string overlap_text(const std::string& watched);

}  // namespace dravolint::watch
