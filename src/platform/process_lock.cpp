#include "platform/process_lock.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/file_lock.h"

namespace dravolint::platform {
namespace {

struct Held {
  FileLock lock;
  std::size_t holders = 0;
};

// The locks this process holds as ProcessLocks, by lock file identity (two spellings of one
// path are one lock).
struct HeldLocks {
  std::mutex mutex;
  std::map<FileId, Held> held;
};

HeldLocks& held_locks() {
  static HeldLocks locks;
  return locks;
}

}  // namespace

Result<std::optional<ProcessLock>> ProcessLock::take(const std::string& lock_path,
                                                     std::chrono::milliseconds wait,
                                                     const std::function<Status()>& on_first) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  HeldLocks& locks = held_locks();
  for (;;) {
    {
      std::lock_guard guard(locks.mutex);
      // Lock files are made once and never replaced, so the name's identity is the lock's.
      if (const auto id = file_id(lock_path)) {
        if (auto found = locks.held.find(*id); found != locks.held.end()) {
          ++found->second.holders;
          return std::optional<ProcessLock>(ProcessLock(*id));
        }
      }
      // Only tried here: a wait would keep this process's other holders from letting go.
      auto taken = FileLock::take(lock_path, std::chrono::milliseconds(0));
      if (!taken.ok()) return taken.error();
      if (taken->has_value()) {
        const FileId id = (*taken)->id();
        locks.held.emplace(id, Held{std::move(**taken), 1});
        ProcessLock lock(id);
        if (on_first) {
          if (Status first = on_first(); !first.ok()) {
            locks.held.erase(id);  // the file lock goes with it
            lock.id_.reset();
            return first.error();
          }
        }
        return std::optional<ProcessLock>(std::move(lock));
      }
    }
    const auto now = Clock::now();
    if (now >= deadline) return std::optional<ProcessLock>();
    std::this_thread::sleep_for(
        std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(20)));
  }
}

ProcessLock::ProcessLock(ProcessLock&& other) noexcept
    : id_(std::exchange(other.id_, std::nullopt)) {}

ProcessLock& ProcessLock::operator=(ProcessLock&& other) noexcept {
  if (this != &other) {
    release();
    id_ = std::exchange(other.id_, std::nullopt);
  }
  return *this;
}

ProcessLock::~ProcessLock() {
  release();
}

void ProcessLock::release() noexcept {
  if (!id_) return;
  HeldLocks& locks = held_locks();
  std::lock_guard guard(locks.mutex);
  if (auto found = locks.held.find(*id_);
      found != locks.held.end() && --found->second.holders == 0) {
    locks.held.erase(found);  // the last holder here: the file lock goes
  }
  id_.reset();
}

}  // namespace dravolint::platform
