#include "app/settings_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "app/app_state.h"
#include "app/data_paths.h"
#include "platform/file_write.h"
#include "records/settings.h"
#include "text/utf8.h"

namespace dravolint::app {

namespace {

// The sibling with the extension replaced: settings.json -> settings.json.corrupt.
std::string with_extension(const std::string& path, const std::string& extension) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? path.substr(0, dot) : path) + "." + extension;
}

// The whole file, or nothing when it is missing or cannot be read.
std::optional<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace

std::string render_settings_file(const records::Settings& settings) {
  return records::settings_to_indented_json(settings);
}

std::string render_settings_result(const records::Settings& settings) {
  return records::settings_to_json(settings);
}

records::Settings read_settings_file(const std::string& path) {
  const auto text = read_whole_file(path);
  if (!text || !text::is_valid_utf8(*text)) return {};
  auto parsed = records::settings_from_json_text(*text);
  if (parsed.ok()) return parsed.value();
  // Kept for the user to look at; the next setter writes a fresh file. A failed rename
  // leaves it in place, to be set aside at the next read.
  std::rename(path.c_str(), with_extension(path, "json.corrupt").c_str());
  return {};
}

Status write_settings_file(const std::string& path, const records::Settings& settings) {
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    auto made = ensure_data_dir(path.substr(0, slash));
    if (!made.ok()) return made.error();
  }
  return platform::replace_file(path, render_settings_file(settings), 0600);
}

records::Settings load_settings(App& app) {
  auto path = settings_path(app);
  if (!path.ok()) return {};
  std::lock_guard lock(app.state().settings_lock);
  return read_settings_file(path.value());
}

Result<records::Settings> update_settings(App& app,
                                          const std::function<void(records::Settings&)>& change) {
  auto path = settings_path(app);
  if (!path.ok()) return path.error();
  std::lock_guard lock(app.state().settings_lock);
  records::Settings settings = read_settings_file(path.value());
  change(settings);
  auto written = write_settings_file(path.value(), settings);
  if (!written.ok()) return written.error();
  return settings;
}

}  // namespace dravolint::app
