// support/lock_probe.h: asks from outside this process whether a lock file is free, and
// holds one from outside it.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace dravolint::testing {

// Whether a separate process could take the lock now: a forked child opens the file afresh
// (its own open description) and tries it without waiting.
inline bool free_for_another_process(const std::string& lock_path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another program holds a lock and keeps it (`flock settings.json.lock sleep 600`). The
// holder is a child process that takes the lock, says so through a pipe, and keeps
// it until the test closes the other pipe.
class LockHolder {
 public:
  explicit LockHolder(const std::string& lock_path) {
    int taken[2];
    int release[2];
    EXPECT_EQ(::pipe(taken), 0);
    EXPECT_EQ(::pipe(release), 0);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(taken[0]);
      ::close(release[1]);
      const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      if (::write(taken[1], "x", 1) != 1) ::_exit(1);
      char byte = 0;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(taken[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    held_ = ::read(taken[0], &byte, 1) == 1;  // waits until the child holds the lock
    ::close(taken[0]);
  }
  ~LockHolder() { let_go(); }
  bool held() const { return held_; }
  void let_go() {
    if (release_ < 0) return;
    ::close(release_);
    release_ = -1;
    int status = 0;
    ::waitpid(child_, &status, 0);
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace dravolint::testing
