#include "app/command_table.h"

#include <array>

#include "app/commands/commands.h"

namespace dravolint::app {

namespace {

constexpr std::array kCommands = {
    Command{"app_version", commands::app_version, Lane::command},
    Command{"get_settings", commands::get_settings, Lane::command},
    Command{"set_dwgread_path", commands::set_dwgread_path, Lane::command},
    Command{"get_crash_opt_in", commands::get_crash_opt_in, Lane::command},
    Command{"set_crash_opt_in", commands::set_crash_opt_in, Lane::command},
    Command{"get_close_to_tray", commands::get_close_to_tray, Lane::command},
    Command{"set_close_to_tray", commands::set_close_to_tray, Lane::command},
    Command{"save_repath_script", commands::save_repath_script, Lane::command},
    Command{"open_url", commands::open_url, Lane::command},
    Command{"open_path", commands::open_path, Lane::command},
    Command{"reveal_path", commands::reveal_path, Lane::command},
};

}  // namespace

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace dravolint::app
