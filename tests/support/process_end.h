// support/process_end.h: waiting for a process that is not our child to end (a grandchild,
// a straggler a program left behind) without polling its state on a timer.
#pragma once
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace dravolint::testing {

// Whether process `pid` has ended (exited or killed; a zombie counts as ended) within
// `limit`. A pidfd becomes readable the moment the process ends, so this returns as soon
// as that happens. A pid that no longer exists has ended.
inline bool wait_until_ended(pid_t pid, std::chrono::milliseconds limit) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd ended{fd, POLLIN, 0};
  const int ready = ::poll(&ended, 1, static_cast<int>(limit.count()));
  ::close(fd);
  return ready == 1;
}

}  // namespace dravolint::testing
