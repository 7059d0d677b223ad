// platform/process_lock.h: a lock one process holds against the others, on a side file.
//
// The file lock (platform/file_lock.h), taken once per process however many holders the
// process has: the first holder takes it, later holders in the same process only raise a
// count, and it goes when the last one lets go. Threads of one process share it; other
// processes see it held until the last holder lets go or the process dies.
//   auto lock = platform::ProcessLock::take(journal + ".lock", std::chrono::seconds(5), {});
//   if (!lock.ok()) return lock.error();
//   if (!lock->has_value()) return Error{"Another process holds it."};
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/fs.h"
#include "result.h"

namespace dravolint::platform {

class ProcessLock {
 public:
  // Takes the lock on `lock_path` (created 0600 when missing; a link there is refused).
  // When this process holds it already, only the count rises. Otherwise waits up to `wait`
  // while another process holds it, and then gives back no lock (std::nullopt): the caller
  // says why in its own words. `on_first`, when given, runs when this process takes the
  // lock while none of its holders had it, before any other thread of the process can
  // become a holder (it must not take a ProcessLock itself); an error from it gives the
  // lock up again and is returned. Fails when the lock file cannot be opened or locked
  // ("couldn't lock {path}: {system's text}").
  static Result<std::optional<ProcessLock>> take(const std::string& lock_path,
                                                 std::chrono::milliseconds wait,
                                                 const std::function<Status()>& on_first);

  ProcessLock(ProcessLock&& other) noexcept;
  ProcessLock& operator=(ProcessLock&& other) noexcept;
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;
  ~ProcessLock();

 private:
  explicit ProcessLock(FileId id) : id_(id) {}
  void release() noexcept;
  std::optional<FileId> id_;  // empty once moved from
};

}  // namespace dravolint::platform
