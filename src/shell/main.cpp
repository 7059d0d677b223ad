// shell/main.cpp: the desktop program's entry.
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/startup.h"

int main(int argc, char** argv) {
  dravolint::shell::RunOptions options;
  // Each argument must match one form exactly; a prefixed option with an empty value, or any other
  // argument, prints usage and exits with 2. If an option is given twice, the later value wins.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // The numbers are the prefix lengths: "--self-test=" has 12 characters, so `arg + 12` is its
    // value.
    if (std::strncmp(arg, "--self-test=", 12) == 0 && arg[12] != '\0') {
      options.self_test_dir = arg + 12;
    } else if (std::strcmp(arg, "--automation") == 0) {
      options.automation = true;
    } else if (std::strncmp(arg, "--dialog-answers=", 17) == 0 && arg[17] != '\0') {
      options.dialog_answers = arg + 17;
    } else if (std::strncmp(arg, "--opener-log=", 13) == 0 && arg[13] != '\0') {
      options.opener_log = arg + 13;
    } else if (std::strncmp(arg, "--crash-report-url=", 19) == 0 && arg[19] != '\0') {
      options.crash_report_base = arg + 19;
    } else {
      std::fprintf(stderr, "usage: %s\n", argv[0]);
      return 2;
    }
  }
#ifndef DRAVOLINT_AUTOMATION
  // A build for users never lets a WebDriver session or a self-test drive its page.
  if (options.automation || !options.self_test_dir.empty() || !options.dialog_answers.empty() ||
      !options.opener_log.empty() || !options.crash_report_base.empty()) {
    // Any test option at all, even one given alone, stops this build before start-up.
    std::fprintf(stderr, "dravolint: this build does not allow automation\n");
    return 2;
  }
#else
  // In a test build, --self-test and --crash-report-url may be used alone, but the dialog queue
  // and the opener log only apply under --automation.
  if ((!options.dialog_answers.empty() || !options.opener_log.empty()) && !options.automation) {
    std::fprintf(stderr, "dravolint: --dialog-answers and --opener-log go with --automation\n");
    return 2;
  }
#endif
  return dravolint::shell::run(options, argv[0]);
}
