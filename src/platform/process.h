// platform/process.h: running another program and waiting for it, safely.
//
// The program is started with posix_spawn from an argument list, never through a shell, so
// no byte of an argument is ever interpreted. It gets /dev/null as standard input, its own
// process group, default signal dispositions, an empty signal mask and no descriptor of ours
// but the three standard ones. It runs under a monotonic time limit; past it the whole group
// (the program and anything it started) is killed. Its two output streams go to /dev/null or
// are drained together through poll, so a program that fills one pipe while we wait on the
// other cannot stall either side; past the cap the bytes are read and dropped. The program is
// always reaped before run_process returns, and when it ends anything it left running in
// its group is killed too.
//   ProcessSpec spec{.program = "/usr/bin/dwgread", .args = {"--version"},
//                    .capture_output = true, .time_limit = std::chrono::seconds(10)};
//   auto ran = platform::run_process(spec);
//   if (!ran.ok()) return Error{"Couldn't run it: " + ran.error().text};
#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "result.h"

namespace dravolint::platform {

struct ProcessSpec {
  // The file to run, used as given: no PATH search. Also the program's argv[0].
  std::string program;
  std::vector<std::string> args;  // argv[1] onwards
  // Pipes for standard output and standard error when true; /dev/null for both otherwise.
  bool capture_output = false;
  std::size_t capture_cap = std::size_t{64} << 10;  // per stream
  std::chrono::milliseconds time_limit{30000};
};

struct ProcessOutcome {
  bool timed_out = false;  // the limit passed and the group was killed
  int exit_code = -1;      // the exit status when the program exited; -1 when a signal ended it
  int signal = 0;          // the signal that ended it, else 0
  std::string output;      // standard output, at most capture_cap bytes
  std::string error_output;
  bool output_capped = false;  // more came than the cap; the rest was dropped
  bool error_output_capped = false;

  bool exited_cleanly() const { return !timed_out && signal == 0 && exit_code == 0; }
};

// Starts `spec.program` and waits until it has ended, or until the time limit has passed
// (then the whole process group is killed and reaped, and `timed_out` is set). Fails only
// when the program cannot be started (the system's text, e.g. "Permission denied (os
// error 13)") or a program argument holds a NUL byte; every way the program itself ends is
// an outcome, not an error.
Result<ProcessOutcome> run_process(const ProcessSpec& spec);

}  // namespace dravolint::platform
