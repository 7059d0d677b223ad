// shell/settings_switches.h: the two settings start-up and the close handler read.
#pragma once
#include <string>

namespace dravolint::shell {

struct ShellSwitches {
  bool crash_reports_opt_in = false;
  bool close_to_tray = false;
};

// Reads settings.json in `data_dir` afresh. Only an explicit true turns a switch on; a
// missing, unreadable or damaged file means both off. Never writes or moves the file: the
// settings store owns that.
ShellSwitches read_shell_switches(const std::string& data_dir);

}  // namespace dravolint::shell
