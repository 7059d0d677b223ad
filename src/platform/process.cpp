#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/fd.h"
#include "platform/fs.h"

extern char** environ;

namespace dravolint::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long the keeper may take to end everything once asked, before the run answers without it.
constexpr std::chrono::milliseconds kKeeperGrace{5000};

// One message of the keeper, written whole in one write (far below PIPE_BUF).
struct Report {
  char kind;  // 'E': the program could not start, value = errno; 'X': value = wait status
  int value;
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

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

// ---- The keeper ----
// Everything below runs in the forked keeper of one run, a copy of a process that may have
// many threads: only async-signal-safe calls (plain system calls), no allocation, no locks.

// What the keeper gets, all prepared before the fork.
struct KeeperPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  int null_fd;
  int out_fd;  // the program's standard output: a pipe or the null device
  int err_fd;
  int control_fd;  // readable (a byte or the end) when the run is to be ended
  int report_fd;
  int open_max;  // for closing descriptors where close_range is missing
};

void keeper_write(int fd, const Report& report) {
  while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

// Closes every descriptor from `first` to `last`, both included.
void close_span(int first, int last, int open_max) {
  if (first > last) return;
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0)
    return;
  for (int fd = first; fd <= last && fd < open_max; ++fd) ::close(fd);
}

std::size_t put_number(char* out, unsigned long value) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// Sends SIGKILL to every child of the keeper (`self`). They are its own unreaped children,
// so their ids cannot name anyone else's process. Returns how many it found.
int kill_children(pid_t self) {
  char path[64] = "/proc/";
  std::size_t at = 6;
  at += put_number(path + at, static_cast<unsigned long>(self));
  const char middle[] = "/task/";
  for (char c : middle)
    if (c != '\0') path[at++] = c;
  at += put_number(path + at, static_cast<unsigned long>(self));
  const char tail[] = "/children";
  for (char c : tail) path[at++] = c;  // with its NUL
  int found = 0;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    unsigned long pid = 0;
    bool in_number = false;
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      for (ssize_t i = 0; i < (n > 0 ? n : 0); ++i) {
        const char c = buffer[i];
        if (c >= '0' && c <= '9') {
          pid = pid * 10 + static_cast<unsigned long>(c - '0');
          in_number = true;
        } else if (in_number) {
          ::kill(static_cast<pid_t>(pid), SIGKILL);
          ++found;
          pid = 0;
          in_number = false;
        }
      }
      if (n <= 0) break;
    }
    if (in_number) {
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      ++found;
    }
    ::close(fd);
    return found;
  }
  // Without the children list: every process whose parent is the keeper, from /proc.
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  alignas(8) char entries[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
    if (n <= 0) break;
    for (long offset = 0; offset < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + offset);
      offset += entry->d_reclen;
      unsigned long pid = 0;
      const char* name = entry->d_name;
      if (*name < '0' || *name > '9') continue;
      for (; *name >= '0' && *name <= '9'; ++name) pid = pid * 10 + (*name - '0');
      char stat_path[48] = "/proc/";
      std::size_t end = 6 + put_number(stat_path + 6, pid);
      for (char c : {'/', 's', 't', 'a', 't', '\0'}) stat_path[end++] = c;
      const int stat = ::open(stat_path, O_RDONLY | O_CLOEXEC);
      if (stat < 0) continue;
      char text[512];
      const ssize_t got = ::read(stat, text, sizeof text - 1);
      ::close(stat);
      if (got <= 0) continue;
      // "pid (name) S ppid ...": the name may hold anything, so read after its last ')'.
      ssize_t close_paren = got - 1;
      while (close_paren >= 0 && text[close_paren] != ')') --close_paren;
      if (close_paren < 0 || close_paren + 4 >= got) continue;
      unsigned long parent = 0;
      for (ssize_t i = close_paren + 4; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
        parent = parent * 10 + static_cast<unsigned long>(text[i] - '0');
      if (parent != static_cast<unsigned long>(self)) continue;
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      ++found;
    }
  }
  ::close(proc);
  return found;
}

// Ends every process the keeper still has below it. As a child subreaper it inherits each
// orphan of the program's tree, so killing its children and reaping them until none is left
// ends the whole tree, whatever session or group a process moved to.
void end_everything(pid_t self) {
  for (;;) {
    kill_children(self);
    int status = 0;
    const pid_t reaped = ::waitpid(-1, &status, 0);
    if (reaped < 0 && errno == ECHILD) return;
  }
}

[[noreturn]] void run_keeper(const KeeperPlan& plan) {
  const pid_t self = ::getpid();
  // Its own group: a terminal's ^C for us does not end the keeper before it ends the tree.
  ::setpgid(0, 0);
  // Default signals, nothing blocked; a write to a pipe whose reader is gone fails instead.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &plain, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

  // The program's three streams become ours for it to inherit; our own two descriptors move
  // above them, and nothing else stays open (a journal, a socket, another run's pipes).
  const int control = ::fcntl(plan.control_fd, F_DUPFD_CLOEXEC, 10);
  const int report = ::fcntl(plan.report_fd, F_DUPFD_CLOEXEC, 10);
  const int out = ::fcntl(plan.out_fd, F_DUPFD, 10);
  const int err = ::fcntl(plan.err_fd, F_DUPFD, 10);
  const int null_fd = ::fcntl(plan.null_fd, F_DUPFD, 10);
  if (control < 0 || report < 0 || out < 0 || err < 0 || null_fd < 0 || ::dup2(null_fd, 0) < 0 ||
      ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
    keeper_write(report, Report{'E', errno});
    ::_exit(0);
  }
  const int low = control < report ? control : report;
  const int high = control < report ? report : control;
  close_span(3, low - 1, plan.open_max);
  close_span(low + 1, high - 1, plan.open_max);
  close_span(high + 1, ~0U >> 1, plan.open_max);

  int started[2];
  if (::pipe2(started, O_CLOEXEC) != 0) {
    keeper_write(report, Report{'E', errno});
    ::_exit(0);
  }
  const pid_t program = ::fork();
  if (program < 0) {
    keeper_write(report, Report{'E', errno});
    ::_exit(0);
  }
  if (program == 0) {
    ::setpgid(0, 0);
    ::sigaction(SIGPIPE, &plain, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    const int why = errno;
    while (::write(started[1], &why, sizeof why) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  }
  ::close(started[1]);
  // The keeper holds no end of the program's output pipes.
  ::dup2(0, 1);
  ::dup2(0, 2);
  int why = 0;
  ssize_t got;
  while ((got = ::read(started[0], &why, sizeof why)) < 0 && errno == EINTR) {
  }
  ::close(started[0]);
  if (got == sizeof why) {
    reap(program);
    keeper_write(report, Report{'E', why});
    ::_exit(0);
  }

  // Wait for the program to end, or for the word to end it.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
  for (;;) {
    pollfd fds[2] = {{control, POLLIN, 0}, {pidfd, POLLIN, 0}};
    const int ready = ::poll(fds, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 10);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && fds[0].revents != 0) break;
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
        errno != EINTR)
      break;
    if (info.si_pid == program) break;
  }
  // The program is unreaped here, so its id and its group id still name only its own.
  ::kill(-program, SIGKILL);
  ::kill(program, SIGKILL);
  const int status = reap(program);
  end_everything(self);
  keeper_write(report, Report{'X', status});
  ::_exit(0);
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
  Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd.valid()) return os_error(errno);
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
    }
  }
  int control_ends[2];
  if (::pipe2(control_ends, O_CLOEXEC) != 0) return os_error(errno);
  Fd control_read(control_ends[0]);
  Fd control(control_ends[1]);
  int report_ends[2];
  if (::pipe2(report_ends, O_CLOEXEC) != 0) return os_error(errno);
  Fd report(report_ends[0]);
  Fd report_write(report_ends[1]);

  const long open_max = ::sysconf(_SC_OPEN_MAX);
  const KeeperPlan plan{
      strings[0].c_str(),
      argv.data(),
      environ,
      null_fd.get(),
      spec.capture_output ? write_ends[0].get() : null_fd.get(),
      spec.capture_output ? write_ends[1].get() : null_fd.get(),
      control_read.get(),
      report_write.get(),
      static_cast<int>(open_max > 0 && open_max < 65536 ? open_max : 65536),
  };
  const Clock::time_point deadline = Clock::now() + spec.time_limit;
  const pid_t keeper = ::fork();
  if (keeper < 0) return os_error(errno);
  if (keeper == 0) run_keeper(plan);
  write_ends[0] = Fd();
  write_ends[1] = Fd();
  control_read = Fd();
  report_write = Fd();

  // Drain the output until the keeper reports: by then the program has ended and so has
  // everything it started, so no one else can still be writing.
  Report got{};
  std::size_t got_bytes = 0;
  bool asked_to_end = false;
  bool keeper_late = false;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (!asked_to_end && now >= deadline) {
      asked_to_end = true;
      control = Fd();  // the end of the control pipe is the word to end the run
    }
    if (asked_to_end && now >= deadline + kKeeperGrace) {
      // The keeper is held up: a busy machine, or a process it cannot end yet. The run
      // answers now, and the keeper is left to finish: killed, it would leave the program's
      // tree to init, with no one to end it.
      keeper_late = true;
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    int drain_of[3] = {-1, -1, -1};
    fds[count++] = pollfd{report.get(), POLLIN, 0};
    for (int i = 0; i < 2; ++i) {
      if (!drains[i].fd.valid()) continue;
      drain_of[count] = i;
      fds[count++] = pollfd{drains[i].fd.get(), POLLIN, 0};
    }
    const Clock::time_point until = asked_to_end ? deadline + kKeeperGrace : deadline;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    const int ready = ::poll(fds, count, static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
    if (ready < 0 && errno != EINTR) {
      asked_to_end = true;
      control = Fd();
      continue;
    }
    for (nfds_t k = 1; k < count; ++k) {
      if (fds[k].revents == 0) continue;
      Drain& drain = drains[drain_of[k]];
      if (!drain_once(drain)) drain.fd = Fd();
    }
    if (fds[0].revents != 0) {
      const ssize_t n =
          ::read(report.get(), reinterpret_cast<char*>(&got) + got_bytes, sizeof got - got_bytes);
      if (n > 0) got_bytes += static_cast<std::size_t>(n);
      if (got_bytes == sizeof got || n == 0 || (n < 0 && errno != EINTR)) break;
    }
  }
  // What the program wrote before it ended is in the pipes now: take it, and stop.
  for (Drain& drain : drains) {
    if (drain.fd.valid()) drain_once(drain);
  }
  if (keeper_late) {
    std::thread([keeper] { (void)reap(keeper); }).detach();  // whenever it is done
  } else {
    reap(keeper);
  }

  if (got_bytes == sizeof got && got.kind == 'E') return os_error(got.value);
  if (keeper_late || got_bytes != sizeof got || got.kind != 'X') {
    outcome.timed_out = true;
    outcome.signal = SIGKILL;
    return outcome;
  }
  if (asked_to_end) {
    outcome.timed_out = true;
    outcome.signal = SIGKILL;
    return outcome;
  }
  const int status = got.value;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

}  // namespace dravolint::platform
