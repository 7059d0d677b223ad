#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/fd.h"
#include "platform/fs.h"

extern char** environ;

namespace dravolint::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// One pipe end being drained into `sink`, up to `cap` bytes kept.
struct Drain {
  Fd fd;
  std::string* sink = nullptr;
  bool* capped = nullptr;
  std::size_t cap = 0;
};

// Reads what one readable pipe holds now. Returns false once the pipe is finished (end of
// file or an error), true while it stays open.
bool drain_once(Drain& drain) {
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(drain.fd.get(), chunk, sizeof chunk);
    if (n > 0) {
      const std::size_t room = drain.cap - std::min(drain.cap, drain.sink->size());
      const std::size_t keep = std::min(room, static_cast<std::size_t>(n));
      drain.sink->append(chunk, keep);
      if (keep < static_cast<std::size_t>(n)) *drain.capped = true;
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// True once the child has ended; the child is left as a zombie (WNOWAIT), so its process id
// and its group id stay reserved until we reap it.
bool child_has_ended(pid_t pid) {
  siginfo_t info{};
  info.si_pid = 0;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return true;  // nothing left to wait for: treat as ended
  }
  return info.si_pid == pid;
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

// Kills the child's whole group, and the child itself in case it left the group. Only
// called while the child is unreaped, so the ids cannot name anyone else's process.
void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

}  // namespace

Result<ProcessOutcome> run_process(const ProcessSpec& spec) {
  std::vector<std::string> strings;
  strings.reserve(spec.args.size() + 1);
  strings.push_back(spec.program);
  strings.insert(strings.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) {
    if (s.find('\0') != std::string::npos) return Error{"an argument holds a NUL byte"};
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);

  ProcessOutcome outcome;
  SpawnActions actions;
  posix_spawn_file_actions_t* fa = &actions.actions;
  posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
  Drain drains[2];
  Fd write_ends[2];
  if (spec.capture_output) {
    std::string* sinks[2] = {&outcome.output, &outcome.error_output};
    bool* capped[2] = {&outcome.output_capped, &outcome.error_output_capped};
    for (int i = 0; i < 2; ++i) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return os_error(errno);
      drains[i].fd = Fd(ends[0]);
      write_ends[i] = Fd(ends[1]);
      drains[i].sink = sinks[i];
      drains[i].capped = capped[i];
      drains[i].cap = spec.capture_cap;
      ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
      // dup2 in the child clears close-on-exec on the copy only.
      posix_spawn_file_actions_adddup2(fa, ends[1], i + 1);
    }
  } else {
    posix_spawn_file_actions_addopen(fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(fa, 2, "/dev/null", O_WRONLY, 0);
  }
  // Whatever else is open here (a journal, a socket, another job's pipe) stays ours.
  posix_spawn_file_actions_addclosefrom_np(fa, 3);

  SpawnAttributes attrs;
  posix_spawnattr_t* at = &attrs.attributes;
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setflags(at,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(at, 0);
  posix_spawnattr_setsigdefault(at, &all);
  posix_spawnattr_setsigmask(at, &none);

  pid_t pid = -1;
  const Clock::time_point deadline = Clock::now() + spec.time_limit;
  const int spawned = ::posix_spawn(&pid, strings[0].c_str(), fa, at, argv.data(), environ);
  write_ends[0] = Fd();
  write_ends[1] = Fd();
  if (spawned != 0) return os_error(spawned);

  // A pidfd tells the poll below when the child ends; without one (an old kernel) the poll
  // wakes every 10 ms to ask.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  bool ended = false;
  for (;;) {
    const bool pipes_open = drains[0].fd.valid() || drains[1].fd.valid();
    if (ended && !pipes_open) break;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      if (!ended) {
        outcome.timed_out = true;
        kill_group(pid);
      }
      break;  // after an exit: a stray that left the group keeps the pipe; stop reading
    }
    pollfd fds[3];
    nfds_t count = 0;
    int drain_of[3] = {-1, -1, -1};
    for (int i = 0; i < 2; ++i) {
      if (!drains[i].fd.valid()) continue;
      drain_of[count] = i;
      fds[count++] = pollfd{drains[i].fd.get(), POLLIN, 0};
    }
    const bool watch_pidfd = !ended && pidfd.valid();
    if (watch_pidfd) fds[count++] = pollfd{pidfd.get(), POLLIN, 0};
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (!ended && !pidfd.valid()) wait = std::min<long long>(wait, 10);
    const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(wait, 1000)));
    if (ready < 0 && errno != EINTR) {
      // Cannot wait properly: end the child rather than leave it running unwatched.
      if (!ended) {
        kill_group(pid);
        outcome.timed_out = true;
      }
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (drain_of[k] < 0 || fds[k].revents == 0) continue;
      Drain& drain = drains[drain_of[k]];
      if (!drain_once(drain)) drain.fd = Fd();
    }
    if (!ended && child_has_ended(pid)) {
      ended = true;
      // Whatever it started and left behind in its group goes with it.
      ::kill(-pid, SIGKILL);
    }
  }

  const int status = reap(pid);
  if (!outcome.timed_out) {
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  } else {
    outcome.signal = SIGKILL;
  }
  return outcome;
}

}  // namespace dravolint::platform
