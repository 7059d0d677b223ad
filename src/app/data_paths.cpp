/*
 * Works out the per-user data folder and the paths of the program's files inside it. data_dir
 * prefers the App's configured folder and otherwise derives one from XDG_DATA_HOME or HOME on
 * every call. Each path function builds on data_dir, and only data_file_for_writing creates the
 * folder before answering.
 */
#include "app/data_paths.h"

#include <cstdlib>

#include "app/app_state.h"
#include "platform/fs.h"

namespace dravolint::app {

namespace {

// An unset variable and one set to empty both come back empty, and callers treat the two alike.
std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

Result<std::string> file_in_data_dir(App& app, const char* file_name) {
  auto dir = data_dir(app);
  if (!dir.ok()) return dir.error();
  return dir.value() + "/" + file_name;
}

}  // namespace

Result<std::string> default_data_dir() {
  // A relative XDG_DATA_HOME is invalid by the XDG rules and must be ignored: it would put
  // the journal wherever the program happened to be started.
  std::string base = env_text("XDG_DATA_HOME");
  if (base.empty() || base.front() != '/') {
    const std::string home = env_text("HOME");
    if (home.empty() || home.front() != '/') {
      return Error{
          "couldn't find the application data folder: neither XDG_DATA_HOME nor HOME "
          "is set to an absolute path"};
    }
    base = home + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The trailing slashes were trimmed just before, so an XDG_DATA_HOME of /data/ gives
  // /data/app.dravolint.desktop rather than a doubled slash.
  return base + "/" + kAppIdentifier;
}

Result<std::string> data_dir(App& app) {
  const std::string& configured = app.state().config.data_dir;
  // A configured folder is returned as given; it does not get the absolute-path check applied to
  // the environment.
  if (!configured.empty()) return configured;
  return default_data_dir();
}

Result<std::string> settings_path(App& app) {
  return file_in_data_dir(app, "settings.json");
}
Result<std::string> rulesets_path(App& app) {
  return file_in_data_dir(app, "rulesets.json");
}
Result<std::string> layouts_path(App& app) {
  return file_in_data_dir(app, "layouts.json");
}
Result<std::string> changelog_path(App& app) {
  return file_in_data_dir(app, "changelog.sqlite");
}
Result<std::string> dismissed_dupes_path(App& app) {
  return file_in_data_dir(app, "dismissed-dupes.json");
}

Result<std::string> data_file_for_writing(App& app, const char* file_name) {
  auto dir = data_dir(app);
  if (!dir.ok()) return dir.error();
  // The folder is made before the path is returned so the caller's service can create its file
  // there; if making it fails, no path is given.
  auto made = platform::make_data_folder(dir.value());
  if (!made.ok()) return made.error();
  return dir.value() + "/" + file_name;
}

}  // namespace dravolint::app
