// shell/dialog_options.h: the page's open and save dialog options, read apart from GTK.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace dravolint::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // "dwg", "dxf"; "*" means every file
};

struct DialogOptions {
  bool save = false;       // false: an open dialog
  bool directory = false;  // open: choose a folder
  bool multiple = false;   // open: several choices, answered as a list
  std::string title;
  std::string default_path;  // save: the suggested file name, or a full path
  std::vector<DialogFilter> filters;
};

// `kind` is "open" or "save"; `options_json` the page's options object. Members of the
// wrong type are refused rather than guessed at.
Result<DialogOptions> parse_dialog_options(std::string_view kind, std::string_view options_json);

// The file-name pattern for one extension, matching any letter case ("dwg" ->
// "*.[dD][wW][gG]"), since drawings arrive as .DWG as often as .dwg.
std::string extension_pattern(std::string_view extension);

// The dialog's answer as the page receives it: null when cancelled, the path for a single
// choice, a list of paths when `multiple` was asked for.
std::string dialog_answer_json(const DialogOptions& options,
                               const std::vector<std::string>& chosen);

}  // namespace dravolint::shell
