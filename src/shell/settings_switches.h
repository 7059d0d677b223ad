// shell/settings_switches.h: the two settings start-up and the close handler act on.
#pragma once
#include <string>

#include "records/settings.h"

namespace dravolint::shell {

struct ShellSwitches {
  bool crash_reports_opt_in = false;
  bool close_to_tray = false;
};

// Only an explicit true turns a switch on; absent and null mean off.
ShellSwitches shell_switches(const records::Settings& settings);

// Reads settings.json in `data_dir` with the settings store's own reader (a missing or
// damaged file gives the defaults; the store sets a damaged one aside). For start-up only,
// before any command can run; later reads go through app::load_settings.
ShellSwitches read_shell_switches(const std::string& data_dir);

}  // namespace dravolint::shell
