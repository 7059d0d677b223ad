// bench/bench_process.h: the floors the benchmarks measure against: a plain `find` over the
// same tree, or any other program, run as its own process and its output lines counted.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dravolint::bench {

// Runs a program from an argument list (never through a shell) with its output into a pipe,
// counting the lines it prints as `wc -l` would.
inline long count_output_lines(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<const char*> args;
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    ::execvp(args[0], const_cast<char* const*>(args.data()));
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

// `find <root> -type f [extra...]`, counted as above.
inline long run_find_count(const std::string& root, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv = {"find", root, "-type", "f"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return count_output_lines(argv);
}

}  // namespace dravolint::bench
