#include "app/settings_store.h"

#include "app/data_paths.h"
#include "records/settings.h"

namespace dravolint::app {

std::string render_settings_file(const records::Settings& settings) {
  return records::settings_to_indented_json(settings);
}

std::string render_settings_result(const records::Settings& settings) {
  return records::settings_to_json(settings);
}

platform::JsonStore<records::Settings> settings_store(const std::string& path) {
  return platform::JsonStore<records::Settings>(
      path, [](std::string_view text) { return records::settings_from_json_text(text); },
      render_settings_file, [] { return records::Settings{}; }, 0600);
}

records::Settings read_settings_file(const std::string& path) {
  return settings_store(path).load().value;
}

records::Settings load_settings(App& app) {
  auto path = settings_path(app);
  if (!path.ok()) return {};
  return read_settings_file(path.value());
}

Result<records::Settings> update_settings(App& app,
                                          const std::function<void(records::Settings&)>& change) {
  auto path = settings_path(app);
  if (!path.ok()) return path.error();
  return settings_store(path.value()).update([&change](records::Settings& settings) -> Status {
    change(settings);
    return Ok{};
  });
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
