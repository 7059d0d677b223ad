// watch/folder_watch.h: one watched folder, its inotify instance and its thread.
//
// A FolderWatch watches a folder and every folder below it (ignored ones left out) and tells
// the page about files that arrive with a name the standard refuses: "watch:alert" once per
// path until that path turns compliant or disappears, "watch:checked" with the running count
// (coalesced, see throttle.h) and "watch:error" in plain words when something was missed.
// It never changes anything on disk.
//
// The files the program's own batches put in place (`own`, see own_changes.h) are neither
// counted nor alerted; every other file that arrives meanwhile is, as at any time. While
// `applying` is above zero a batch is under way: the errors its own changes may cause (the
// watched folder pruned away, a read that fails) wait or stay unsaid, and the bookkeeping
// goes on (new folders watched, moved ones renamed, vanished paths forgotten). drain() lets
// the code that lowers the count first have every queued record handled.
//
// Destroying the watch stops it: a wake-up through the eventfd, then a join. Its thread
// never waits on anything the command lane holds, so a stop cannot deadlock, and a long
// walk checks for the stop between files.
//   auto w = watch::FolderWatch::start("/data/job-42", compiled, sink, applying);
//   if (!w.ok()) return w.error();
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "records/event_sink.h"
#include "result.h"
#include "rules/compiled_ruleset.h"
#include "watch/own_changes.h"

namespace dravolint::watch {

struct WatchOptions {
  // How often a folder on a network or FUSE file system, whose other users' changes inotify
  // never sees, is walked again; a walk slower than a quarter of this stretches it.
  std::chrono::milliseconds rewalk_every{15000};
  // Walk again on that schedule even on a local file system (tests).
  bool always_rewalk = false;
  // Act as if the system allowed only this many folder watches (tests); 0: its own limit.
  std::size_t folder_limit = 0;
  // How often the watched folder is checked to be still where it was given; moving a
  // folder above it sends no notification.
  std::chrono::milliseconds root_check_every{2000};
};

class FolderWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Watches `path` (absolute, an existing folder: the caller checks) and starts the thread.
  // Every folder is watched before this returns; nothing that is already there is judged.
  // Fails with "could not start the watcher: {}" or "could not watch that folder: {}", and
  // then holds no watch at all.
  static Result<std::unique_ptr<FolderWatch>> start(const std::string& path,
                                                    const rules::CompiledRuleset& ruleset,
                                                    records::EventSink& events,
                                                    const std::atomic<std::uint64_t>& applying,
                                                    WatchOptions options = {},
                                                    const OwnChanges* own = nullptr);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The folder as start received it.
  const std::string& path() const;

  // Asks the thread to read every record queued so far, handle it, and say so. The answer
  // is a ticket for wait_drained. Split in two so one caller can drain many watches at once.
  std::uint64_t request_drain();
  // Waits until the drain of `ticket` is done or `deadline` passes; false on time-out.
  bool wait_drained(std::uint64_t ticket, Clock::time_point deadline);

  struct Impl;

 private:
  explicit FolderWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

}  // namespace dravolint::watch
