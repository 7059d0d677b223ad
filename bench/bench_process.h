// bench/bench_process.h: the floor the benchmarks measure against: a plain `find` over the
// same tree, run as its own process.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dravolint::bench {

// Runs `find <root> -type f [extra...]` with its output into a pipe, counting the lines as
// `wc -l` would. Started from an argument list, never through a shell.
inline long run_find_count(const std::string& root, const std::vector<std::string>& extra = {}) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<const char*> argv = {"find", root.c_str(), "-type", "f"};
    for (const std::string& arg : extra) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    ::execvp("find", const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  ::close(fds[1]);
  long lines = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t k = 0; k < n; ++k) lines += buffer[k] == '\n';
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return lines;
}

}  // namespace dravolint::bench
