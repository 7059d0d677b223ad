// shell/settings_switches.cpp
#include "shell/settings_switches.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace dravolint::shell {

ShellSwitches read_shell_switches(const std::string& data_dir) {
  ShellSwitches out;
  if (data_dir.empty()) return out;
  std::ifstream in(data_dir + "/settings.json", std::ios::binary);
  if (!in) return out;
  std::ostringstream text;
  text << in.rdbuf();
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return out;
  auto is_true = [&](const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
  };
  out.crash_reports_opt_in = is_true("crash_reports_opt_in");
  out.close_to_tray = is_true("close_to_tray");
  return out;
}

}  // namespace dravolint::shell
