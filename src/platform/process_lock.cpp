#include "platform/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/fd.h"

namespace dravolint::platform {
namespace {

struct Held {
  Fd file;  // the one open description this process locked
  std::size_t holders = 0;
};

// The locks this process holds, by lock file identity (two spellings of one path are one
// lock). Process-wide by nature: a flock is the process's, whichever thread took it.
struct HeldLocks {
  std::mutex mutex;
  std::map<FileId, Held> held;
};

HeldLocks& held_locks() {
  static HeldLocks locks;
  return locks;
}

Error lock_error(const std::string& lock_path, int err) {
  return Error{"couldn't lock " + lock_path + ": " + os_error_text(err), err};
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
      Fd file(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (!file.valid()) return lock_error(lock_path, errno);
      struct stat st {};
      if (::fstat(file.get(), &st) != 0) return lock_error(lock_path, errno);
      const FileId id{st.st_dev, st.st_ino};
      if (auto found = locks.held.find(id); found != locks.held.end()) {
        // Held here already. `file` is a second description of the same file; closing it
        // leaves the flock of the first alone (flock, unlike fcntl locks, is per description).
        ++found->second.holders;
        return std::optional<ProcessLock>(ProcessLock(id));
      }
      int locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
      while (locked != 0 && errno == EINTR) locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
      if (locked == 0) {
        locks.held[id] = Held{std::move(file), 1};
        ProcessLock lock(id);
        if (on_first) {
          if (Status first = on_first(); !first.ok()) {
            locks.held.erase(id);  // closes the description: the flock goes with it
            lock.id_.reset();
            return first.error();
          }
        }
        return std::optional<ProcessLock>(std::move(lock));
      }
      if (errno != EWOULDBLOCK) return lock_error(lock_path, errno);
    }
    const auto now = Clock::now();
    if (now >= deadline) return std::optional<ProcessLock>();
    // Another process holds it. flock has no timed wait; a short nap keeps the wait bounded.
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
    locks.held.erase(found);  // the last holder here: closing the description drops the flock
  }
  id_.reset();
}

}  // namespace dravolint::platform
