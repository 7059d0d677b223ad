#include "app/settings_store.h"

#include "app/data_paths.h"
#include "records/record_io.h"
#include "records/settings.h"

namespace dravolint::app {

std::string render_settings_file(const records::Settings& settings) {
  return records::settings_to_indented_json(settings);
}

std::string render_settings_result(const records::Settings& settings) {
  return records::settings_to_json(settings);
}

namespace {

Result<SettingsFile> parse_settings_file(std::string_view text) {
  auto read = records::settings_from_json_text_keeping(text);
  if (!read.ok()) return read.error();
  return SettingsFile{std::move(read->value), std::move(read->left_out), std::move(read->kept)};
}

std::string render_kept_settings(const SettingsFile& file) {
  return records::settings_to_indented_json_keeping(file.settings, file.kept);
}

}  // namespace

platform::JsonStore<SettingsFile> settings_store(const std::string& path) {
  // The members of a file that did not read are kept in the record, not reported to the
  // store: such a file is no damaged one, and neither set aside nor written back by a read.
  // A member the user saved in another encoding is one such member: the parser judges the
  // bytes.
  platform::JsonStore<SettingsFile> store(
      path, platform::JsonStore<SettingsFile>::Parse(parse_settings_file), render_kept_settings,
      [] { return SettingsFile{}; }, 0600);
  store.let_parser_judge_bytes();
  return store;
}

records::Settings read_settings_file(const std::string& path) {
  return settings_store(path).load().value.settings;
}

SettingsFile load_settings_file(App& app) {
  auto path = settings_path(app);
  if (!path.ok()) return {};
  platform::StoreLoad<SettingsFile> loaded = settings_store(path.value()).load();
  // The shell, the AI status and the window's switches read the settings too and must start
  // all the same: the defaults stand in, and the answer that shows the settings says so.
  if (loaded.unread) loaded.value.unread = "settings.json";
  return std::move(loaded.value);
}

records::Settings load_settings(App& app) {
  return load_settings_file(app).settings;
}

Result<SettingsFile> update_settings_file(App& app,
                                          const std::function<void(records::Settings&)>& change) {
  auto path = settings_path(app);
  if (!path.ok()) return path.error();
  auto written = settings_store(path.value()).update([&change](SettingsFile& file) -> Status {
    change(file.settings);
    return Ok{};
  });
  if (!written.ok()) return written.error();
  // A member left out that the change set is read now.
  SettingsFile& file = written.value();
  const records::Settings absent;
  std::erase_if(file.left_out, [&](const std::string& key) {
    bool set = false;
    records::detail::with_member<records::Settings>(
        static_cast<std::size_t>(
            records::detail::find_key(records::detail::member_keys<records::Settings>(), key)),
        [&](const auto& m) { set = file.settings.*(m.field) != absent.*(m.field); });
    return set;
  });
  return std::move(file);
}

Result<records::Settings> update_settings(App& app,
                                          const std::function<void(records::Settings&)>& change) {
  auto written = update_settings_file(app, change);
  if (!written.ok()) return written.error();
  return std::move(written->settings);
}

ai::AiConfig load_ai_config(App& app) {
  const records::Settings settings = load_settings(app);
  const auto text = [](const std::optional<std::string>& value) {
    return value ? std::optional<std::string_view>(*value) : std::nullopt;
  };
  return ai::ai_config_from_settings(text(settings.ai_provider), text(settings.ai_model),
                                     text(settings.ai_ollama_url));
}

}  // namespace dravolint::app
