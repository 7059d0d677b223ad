// shell/startup.h: the desktop program from its entry to its exit.
#pragma once
#include <string>

namespace dravolint::shell {

struct RunOptions {
  // When set, the program checks its own bridge once the page has loaded (a command round
  // trip, an event from another thread, local storage), writes self-test.json and a
  // screenshot desktop.png into this folder, then closes its window (exit code 0) or, when a
  // check failed, quits with 1.
  std::string self_test_dir;
  // Tests only (--automation, in builds made with DRAVOLINT_AUTOMATION): a WebDriver
  // session may drive the main web view, and file dialogs take their answers from
  // `dialog_answers` instead of showing a native dialog.
  bool automation = false;
  std::string dialog_answers;
  // Under automation nothing is opened or revealed: each request is written to this file.
  std::string opener_log;
  // Tests only (--crash-report-url, in builds made with DRAVOLINT_AUTOMATION): where crash
  // reports go instead of the compiled-in address.
  std::string crash_report_base;
};

// Builds the context on its own 8 MiB thread, then runs the application's event loop on
// the calling thread until the program ends. Returns the exit code: 0 after "Quit" or the
// last window closed. One instance at a time: a second start shows the first window and
// returns.
int run(const RunOptions& options, const char* argv0);

}  // namespace dravolint::shell
