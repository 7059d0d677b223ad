#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace dravolint::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The lock files some thread of this process holds, by identity. Process-wide by nature:
// a flock is the process's, whichever thread took it. A claim is owned by no thread (unlike
// a std::mutex), so a lock may be let go by another thread than the one that took it.
struct Claims {
  std::mutex mutex;
  std::condition_variable released;
  std::set<FileId> held;
};

Claims& claims() {
  static Claims all;
  return all;
}

Error lock_error(const std::string& lock_path, int err) {
  return Error{"couldn't lock " + lock_path + ": " + os_error_text(err), err};
}

}  // namespace

Result<std::optional<FileLock>> FileLock::take(const std::string& lock_path,
                                               std::chrono::milliseconds wait) {
  return take_until(lock_path, Clock::now() + wait);
}

Result<FileLock> FileLock::take_waiting(const std::string& lock_path) {
  auto taken = take_until(lock_path, std::nullopt);
  if (!taken.ok()) return taken.error();
  return std::move(**taken);  // without a deadline the wait ends only with the lock
}

Result<std::optional<FileLock>> FileLock::take_until(const std::string& lock_path,
                                                     Deadline deadline) {
  Fd file(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) return lock_error(lock_path, errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return lock_error(lock_path, errno);
  const FileId id{st.st_dev, st.st_ino};
  {
    Claims& all = claims();
    std::unique_lock guard(all.mutex);
    while (all.held.count(id) != 0) {
      if (!deadline) {
        all.released.wait(guard);
      } else if (all.released.wait_until(guard, *deadline) == std::cv_status::timeout &&
                 all.held.count(id) != 0) {
        return std::optional<FileLock>();
      }
    }
    all.held.insert(id);
  }
  // The claim is the lock's from here: every return below that gives no lock lets it go.
  FileLock lock(id, std::move(file));
  const int fd = lock.file_.get();
  if (!deadline) {
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return lock_error(lock_path, errno);
    }
    return std::optional<FileLock>(std::move(lock));
  }
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::optional<FileLock>(std::move(lock));
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return lock_error(lock_path, errno);
    const auto now = Clock::now();
    if (now >= *deadline) return std::optional<FileLock>();
    // Another process holds it. flock has no timed wait; a short nap keeps the wait bounded.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(*deadline - now, std::chrono::milliseconds(10)));
  }
}

FileLock::FileLock(FileLock&& other) noexcept
    : id_(other.id_),
      file_(std::move(other.file_)),
      claimed_(std::exchange(other.claimed_, false)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    id_ = other.id_;
    file_ = std::move(other.file_);
    claimed_ = std::exchange(other.claimed_, false);
  }
  return *this;
}

FileLock::~FileLock() {
  release();
}

void FileLock::release() noexcept {
  if (!claimed_) return;
  // Closing the description drops the flock. It goes before the claim: the next thread here
  // opens a description of its own, which the still-open one would refuse.
  file_ = Fd();
  claimed_ = false;
  Claims& all = claims();
  {
    std::lock_guard guard(all.mutex);
    all.held.erase(id_);
  }
  all.released.notify_all();
}

}  // namespace dravolint::platform
