// platform/file_lock.h: the one lock the program takes on a file. Every other lock (the
// journal's apply lock, a JSON store's lock, the crash queue's lock) is this one.
//
// An exclusive flock on a side file, held against every other holder: the other threads of
// this process and every other process. Inside the process a claim on the file's identity
// comes first (two spellings of one path are one lock), so threads wait their turn without
// polling and the lock may be let go from any thread. The kernel drops the flock when the
// process ends, however it ends (kill -9 too), so a process that can take the lock knows
// that no holder is left alive.
//   auto lock = platform::FileLock::take(folder + "/pending.lock", std::chrono::seconds(1));
//   if (!lock.ok()) return lock.error();
//   if (!lock->has_value()) return Error{"Another process holds it."};
#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "platform/fd.h"
#include "platform/fs.h"
#include "result.h"

namespace dravolint::platform {

class FileLock {
 public:
  // Takes the lock on `lock_path` (created 0600 when missing; a link there is refused),
  // waiting up to `wait` while anyone else holds it, then giving back no lock
  // (std::nullopt): the caller says why in its own words. A zero `wait` only tries. Fails
  // when the lock file cannot be opened or locked ("couldn't lock {path}: {system's text}").
  static Result<std::optional<FileLock>> take(const std::string& lock_path,
                                              std::chrono::milliseconds wait);
  // As take, but waits as long as the holders keep it.
  static Result<FileLock> take_waiting(const std::string& lock_path);

  // The lock file's identity.
  const FileId& id() const { return id_; }

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();  // lets go: other processes first, then the waiting threads of this one

 private:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;  // none: no limit
  static Result<std::optional<FileLock>> take_until(const std::string& lock_path,
                                                    Deadline deadline);
  FileLock(FileId id, Fd file) noexcept : id_(id), file_(std::move(file)), claimed_(true) {}
  void release() noexcept;
  FileId id_;
  Fd file_;
  bool claimed_ = false;  // false once moved from
};

}  // namespace dravolint::platform
