// Running a piece of the reader in a child process of its own, to see what it costs: the
// child's peak resident memory, as the kernel counts it for a child we wait for, and its exit
// code. A floor measured the same way in the same run (a child reading something tiny) is
// what a reading's peak is compared with.
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace dravolint::testing {

// The sanitizer build keeps freed memory in quarantine and maps shadow memory for every
// allocation: its peaks say nothing about the reader's own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPeaksMeaningful = false;
#else
inline constexpr bool kPeaksMeaningful = true;
#endif

struct ChildRun {
  int exit_code = -1;  // what `work` returned; -1 when the child did not exit normally
  std::int64_t peak_kb = 0;
};

// Forks and runs `work` in the child, which ends with its result (0..255). The child
// touches nothing of the test framework: the parent judges the result.
inline pid_t start_child(const std::function<int()>& work) {
  ::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work());
  EXPECT_GT(pid, 0) << "fork failed";
  return pid;
}

// Waits for a child of start_child.
inline ChildRun finish_child(pid_t pid) {
  ChildRun run;
  if (pid <= 0) return run;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "wait4 failed";
      return run;
    }
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.peak_kb = usage.ru_maxrss;
  return run;
}

inline ChildRun run_in_child(const std::function<int()>& work) {
  return finish_child(start_child(work));
}

// Writes `head`, then `body` as many times as it takes to pass `size` bytes, then `tail`:
// a large file made quickly from one repeated buffer.
inline void write_repeated(const std::string& path, const std::string& head,
                           const std::string& body, std::uint64_t size, const std::string& tail) {
  std::string chunk;
  while (chunk.size() < (std::size_t{1} << 20)) chunk += body;
  std::ofstream out(path, std::ios::binary);
  out << head;
  for (std::uint64_t written = 0; written < size; written += chunk.size()) out << chunk;
  out << tail;
  ASSERT_TRUE(out.good()) << "could not write " << path;
}

}  // namespace dravolint::testing
