// support/lock_probe.h: asks from outside this process whether a lock file is free.
#pragma once
#include <fcntl.h>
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

}  // namespace dravolint::testing
