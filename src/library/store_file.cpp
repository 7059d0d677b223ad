/*
 * Low-level file work for the library store: reading a whole file, moving an unreadable store to a
 * free ".json.corrupt" name, and holding an exclusive flock on a sibling ".lock" file while a
 * StoreLock lives.
 */
#include "library/store_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"

namespace dravolint::library {
namespace {

// Owns one descriptor and closes it on every return path; -1 means nothing is owned.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the failure: close can be the first to report a failed write.
  int close_now() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

}  // namespace

Result<std::string> read_text_file(const std::string& path) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return platform::os_error(errno);
  std::string text;
  char buffer[64 * 1024];
  // Reads 64 KiB at a time until read returns 0; an interrupted read is retried, and any other
  // error drops what was read.
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return platform::os_error(errno);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

Result<std::string> set_aside_corrupt(const std::string& path) {
  // For "rulesets.json" the targets run "rulesets.json.corrupt", "rulesets.json.corrupt.2", up to
  // ".1000"; a path without ".json" keeps its whole name, so "store" gives "store.json.corrupt".
  std::string base = path;
  if (base.size() >= 5 && base.compare(base.size() - 5, 5, ".json") == 0)
    base.resize(base.size() - 5);
  const std::string first = base + ".json.corrupt";
  for (int n = 1; n <= 1000; ++n) {
    const std::string target = n == 1 ? first : first + "." + std::to_string(n);
    if (platform::is_present(target)) continue;
    // If the target appeared since the check, the loop moves on to the next number.
    Status moved = platform::rename_no_replace(path, target);
    if (moved.ok()) return target;
    if (!platform::is_present(target)) return moved.error();  // refused for another reason
  }
  return platform::os_error(EEXIST);
}

StoreLock::StoreLock(const std::string& path) {
  fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // Blocks until the lock is free; a failure other than an interruption leaves the object
  // unlocked.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace dravolint::library
