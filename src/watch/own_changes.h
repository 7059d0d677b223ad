// watch/own_changes.h: the files the program's own batches put in place, so that the folder
// watch stays quiet about them and about nothing else.
//
// An apply, a move batch or an undo tells this list, just before each file moves, where the
// file is about to land and which file it is (device and inode: a rename keeps them). A
// watch that meets a new file asks whether that very file, under that very name, is one a
// batch put there: only then it stays quiet. A colleague's drawing saved into the same
// folder during the batch is another file and alerts as always. Folders a batch makes need
// no entry: a folder never alerts, and the files found in it are asked about one by one.
//
// inotify hands a batch's records over after its renames return, and a busy watch may read
// them later still, so entries outlive their batch by `linger`; matching by identity and
// name keeps a later file at the same path from being mistaken for the batch's own.
//   OwnChanges own;
//   const auto batch = own.begin();
//   own.expect(batch, "/job/A-101.dwg", id_of_the_file);   // before it is renamed there
//   own.end(batch);
//   own.is_own("/job/A-101.dwg");                         // on the watch's thread
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/fs.h"

namespace dravolint::watch {

class OwnChanges {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLinger{30};

  explicit OwnChanges(Clock::duration linger = kLinger) : linger_(linger) {}

  // A batch begins; the answer names it for expect and end. Entries of batches that ended
  // more than `linger` ago are dropped here.
  std::uint64_t begin();
  // The file `id` is about to be put at `path` by batch `batch`.
  void expect(std::uint64_t batch, std::string_view path, platform::FileId id);
  // The batch is over: its entries stay good for `linger` from now.
  void end(std::uint64_t batch);

  // Whether the file now at `path` (not following a link) is one a batch running, or ended
  // less than `linger` ago, put there under that name. Any thread.
  bool is_own(const std::string& path) const;

 private:
  struct Key {
    platform::FileId id;
    std::string name;
    auto operator<=>(const Key&) const = default;
  };

  const Clock::duration linger_;
  mutable std::mutex mutex_;
  std::map<Key, std::uint64_t> files_;  // the batch that put each file there last
  // Every batch with entries: nullopt while it runs, else when its entries expire.
  std::map<std::uint64_t, std::optional<Clock::time_point>> batches_;
  std::uint64_t last_batch_ = 0;
  std::atomic<bool> any_{false};  // files_ holds something: a watch need not look further
};

}  // namespace dravolint::watch
