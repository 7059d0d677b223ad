// app/commands/settings.cpp: app_version and the settings commands.
#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/crash_reports.h"
#include "app/data_paths.h"
#include "app/encode.h"
#include "app/settings_store.h"
#include "crash/capture.h"
#include "text/unicode.h"

namespace dravolint::app::commands {
namespace {

// The settings as the page receives them, naming a damaged settings.json set aside on the way
// (by this read or an earlier one: the shell reads the settings at start, the AI status too),
// or, in "left_out", the members of the file in place that did not read and stand at their
// defaults, or, in "unread", the file that did not read at all and stays in place while
// another writer holds it (the defaults are in use, never passed off as the user's).
std::string settings_answer(App& app, const SettingsFile& file) {
  std::string answer = render_settings_result(file.settings);
  if (file.unread) {
    answer.pop_back();
    answer += ",\"unread\":";
    json::append_escaped(answer, *file.unread);
    answer += '}';
    return answer;
  }
  if (!file.left_out.empty()) {
    answer.pop_back();
    answer += ",\"left_out\":[";
    for (std::size_t i = 0; i < file.left_out.size(); ++i) {
      if (i > 0) answer += ',';
      json::append_escaped(answer, file.left_out[i]);
    }
    answer += "]}";
    return answer;
  }
  auto path = settings_path(app);
  return path.ok() ? with_set_aside_note(std::move(answer), path.value()) : answer;
}

}  // namespace

Result<std::string> app_version(const Args&, App&) {
  return json_text(Json(DRAVOLINT_VERSION));
}

Result<std::string> get_settings(const Args&, App& app) {
  return settings_answer(app, load_settings_file(app));
}

Result<std::string> set_dwgread_path(const Args& args, App& app) {
  auto path = args.optional_text("path");
  if (!path.ok()) return path.error();
  std::optional<std::string> stored;
  if (path.value()) {
    const std::string_view trimmed = text::trim_white_space(*path.value());
    if (trimmed.find('\0') != std::string_view::npos) {
      return args.refuse("path", "the path holds a NUL character");
    }
    if (!trimmed.empty()) stored = std::string(trimmed);
  }
  auto written =
      update_settings_file(app, [&stored](records::Settings& s) { s.dwgread_path = stored; });
  if (!written.ok()) return written.error();
  return settings_answer(app, written.value());
}

Result<std::string> get_crash_opt_in(const Args&, App& app) {
  return json_text(Json(load_settings(app).crash_reports_opt_in.value_or(false)));
}

Result<std::string> set_crash_opt_in(const Args& args, App& app) {
  auto enabled = args.boolean("enabled");
  if (!enabled.ok()) return enabled.error();
  // Switching off takes effect at once, even when the file cannot be written: a user who
  // said no is never reported on. Switching on waits for the stored choice.
  if (!enabled.value()) crash::set_crash_opt_in(false);
  auto written = update_settings(
      app, [on = enabled.value()](records::Settings& s) { s.crash_reports_opt_in = on; });
  if (!written.ok()) return written.error();
  if (enabled.value()) {
    crash::set_crash_opt_in(true);
    start_crash_upload(app);
  }
  return json_null();
}

Result<std::string> get_close_to_tray(const Args&, App& app) {
  return json_text(Json(load_settings(app).close_to_tray.value_or(false)));
}

Result<std::string> set_close_to_tray(const Args& args, App& app) {
  auto enabled = args.boolean("enabled");
  if (!enabled.ok()) return enabled.error();
  auto written =
      update_settings(app, [on = enabled.value()](records::Settings& s) { s.close_to_tray = on; });
  if (!written.ok()) return written.error();
  // Only after the write: a failed write leaves the tray as the file says.
  if (TrayControl* tray = app.state().config.tray) tray->set_tray_visible(enabled.value());
  return json_null();
}

}  // namespace dravolint::app::commands
