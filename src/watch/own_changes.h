// watch/own_changes.h: the files the program's own batches put in place, so that the folder
// watch stays quiet about them and about nothing else.
//
// An apply, a move batch or an undo tells this list, just before each file moves, where the
// file is about to land and which file it is (device and inode with the file's birth: a
// rename keeps them all). A watch that meets a new file asks whether that very file, under
// that very name, is one a batch put there: only then it stays quiet. A colleague's drawing
// saved into the same folder during the batch is another file and alerts as always, and so
// does one saved by deleting the batch's file and writing it anew, though the file system
// gave it the freed inode: its birth differs (see platform::FileBirth). Where the file
// system keeps no birth, the device, inode and name decide alone. Folders a batch makes need
// no entry: a folder never alerts, and the files found in it are asked about one by one.
//
// inotify hands a batch's records over after its renames return, and a busy watch may read
// them later still, so entries outlive their batch by `linger`; matching by identity and
// name keeps a later file at the same path from being mistaken for the batch's own.
//   OwnChanges own;
//   const auto batch = own.begin();
//   own.expect(batch, "/job/A-101.dwg", mark_of_the_file);  // before it is renamed there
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
  // The file `file` is about to be put at `path` by batch `batch`.
  void expect(std::uint64_t batch, std::string_view path, const platform::FileMark& file);
  // The batch is over: its entries stay good for `linger` from now.
  void end(std::uint64_t batch);

  // What stands at `path` now (not following a link): a file a batch running, or ended less
  // than `linger` ago, put there under that name; nothing, when a batch may be under way and
  // the file has moved on or gone since its record was written; or anything else. One look
  // answers both, so a file a batch moves twice over is never taken, between the looks, for
  // someone else's. Any thread.
  enum class Found { own, gone, other };
  Found find(const std::string& path) const;
  bool is_own(const std::string& path) const { return find(path) == Found::own; }

  // The rule is_own applies to the file found at a told name: the same device and inode and
  // a birth that can be the told file's.
  static bool is_told_file(const platform::FileMark& told, const platform::FileMark& found);

 private:
  struct Key {
    platform::FileId id;
    std::string name;
    auto operator<=>(const Key&) const = default;
  };

  struct Told {
    std::uint64_t batch;  // the batch that put the file there last
    platform::FileBirth birth;
  };

  const Clock::duration linger_;
  mutable std::mutex mutex_;
  std::map<Key, Told> files_;
  // Every batch with entries: nullopt while it runs, else when its entries expire.
  std::map<std::uint64_t, std::optional<Clock::time_point>> batches_;
  std::uint64_t last_batch_ = 0;
  std::atomic<bool> any_{false};  // files_ holds something: a watch need not look further
};

}  // namespace dravolint::watch
