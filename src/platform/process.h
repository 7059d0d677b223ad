// platform/process.h: running another program and waiting for it, safely.
//
// The program is started from an argument list, never through a shell, so no byte of an
// argument is ever interpreted. It gets /dev/null as standard input, its own process group,
// default signal dispositions, an empty signal mask and no descriptor of ours but the three
// standard ones. Its two output streams go to /dev/null or are drained together through
// poll, so a program that fills one pipe while we wait on the other cannot stall either
// side; past the cap the bytes are read and dropped.
//
// Nothing the program starts outlives the run. Each run has a keeper: a forked copy of this
// process, in its own group, that is a child subreaper (PR_SET_CHILD_SUBREAPER) and the
// program's parent. Every orphan of the program's tree, whatever session or group it moved
// to (setsid, a double fork), becomes the keeper's child; when the program ends, or when its
// monotonic time limit passes, the keeper kills its group and then kills and reaps every
// child it has until none is left, and only then reports. So reading stops as soon as the
// program has ended: what it wrote is in the pipes, and no straggler still holds them. If
// this process dies, the keeper sees its control pipe close and ends the tree the same way.
// A keeper still at it a grace after the time limit is left to finish while the run answers
// timed out; it is never killed, which would leave the tree with no one to end it.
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
  bool timed_out = false;  // the limit passed and the program was killed
  int exit_code = -1;      // the exit status when the program exited; -1 when a signal ended it
  int signal = 0;          // the signal that ended it, else 0
  std::string output;      // standard output, at most capture_cap bytes
  std::string error_output;
  bool output_capped = false;  // more came than the cap; the rest was dropped
  bool error_output_capped = false;

  bool exited_cleanly() const { return !timed_out && signal == 0 && exit_code == 0; }
};

// Starts `spec.program` and waits until it has ended, or until the time limit has passed
// (then it is killed, and `timed_out` is set); either way everything it started is killed
// and reaped before the answer. Fails only
// when the program cannot be started (the system's text, e.g. "Permission denied (os
// error 13)") or a program argument holds a NUL byte; every way the program itself ends is
// an outcome, not an error.
Result<ProcessOutcome> run_process(const ProcessSpec& spec);

}  // namespace dravolint::platform
