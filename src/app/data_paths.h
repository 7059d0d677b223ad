// app/data_paths.h: where the program keeps its files.
//
// Everything lives in one per-user folder, $XDG_DATA_HOME/app.dravolint.desktop (by default
// ~/.local/share/app.dravolint.desktop). The path functions only compute paths: the folder
// comes into being, mode 0700, at the first write (platform::make_data_folder).
#pragma once
#include <string>

#include "app/app.h"
#include "result.h"

namespace dravolint::app {

inline constexpr const char* kAppIdentifier = "app.dravolint.desktop";

// The data folder for this environment: $XDG_DATA_HOME (when set to an absolute path) or
// $HOME/.local/share, joined with the identifier. Fails when neither gives a folder.
Result<std::string> default_data_dir();

// The App's data folder: the configured one, else default_data_dir() resolved now.
Result<std::string> data_dir(App& app);

Result<std::string> settings_path(App& app);
Result<std::string> rulesets_path(App& app);
Result<std::string> layouts_path(App& app);
Result<std::string> changelog_path(App& app);
Result<std::string> dismissed_dupes_path(App& app);

// The path of `file_name` in the data folder, with the folder made first (0700), for the
// commands whose services create files there. Fails with the resolver's text or
// "create data dir: {}".
Result<std::string> data_file_for_writing(App& app, const char* file_name);

}  // namespace dravolint::app
