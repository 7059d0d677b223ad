// shell/settings_switches.cpp
#include "shell/settings_switches.h"

#include "app/settings_store.h"

namespace dravolint::shell {

ShellSwitches shell_switches(const records::Settings& settings) {
  // Each switch is on only when the setting holds true; an unset value counts as false.
  return ShellSwitches{settings.crash_reports_opt_in.value_or(false),
                       settings.close_to_tray.value_or(false)};
}

ShellSwitches read_shell_switches(const std::string& data_dir) {
  // Without a data folder there is no file to read, so the defaults apply and the settings store
  // is never called.
  if (data_dir.empty()) return ShellSwitches{};
  return shell_switches(app::read_settings_file(data_dir + "/settings.json"));
}

}  // namespace dravolint::shell
