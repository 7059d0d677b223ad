// records/settings.h: the user's settings (settings.json; the answer of get_settings and
// set_dwgread_path).
//
// Every member is optional and absent by default, so an empty file object reads as
// "nothing set". Absent and false mean the same for the two switches.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

struct Settings {
  std::optional<std::string> dwgread_path;  // absent: the XREF analysis looks for dwgread itself
  std::optional<std::string> ai_provider;  // "anthropic", "openai" or "ollama", as the page sent it
  std::optional<std::string> ai_model;     // absent: the provider's default model
  std::optional<std::string> ai_ollama_url;  // absent: the default local address
  std::optional<bool> crash_reports_opt_in;  // only an explicit true turns crash reports on
  std::optional<bool> close_to_tray;         // only an explicit true hides the window on close

  bool operator==(const Settings&) const = default;
};

// Every member may be missing (absent) in both forms; null is absent too.
template <>
struct RecordDef<Settings> {
  static constexpr std::string_view name = "Settings";
  static constexpr auto members = std::tuple{
      defaulted("dwgread_path", &Settings::dwgread_path),
      defaulted("ai_provider", &Settings::ai_provider),
      defaulted("ai_model", &Settings::ai_model),
      defaulted("ai_ollama_url", &Settings::ai_ollama_url),
      defaulted("crash_reports_opt_in", &Settings::crash_reports_opt_in),
      defaulted("close_to_tray", &Settings::close_to_tray),
  };
};

// The whole text of settings.json -> the record, or the reader's message with its position.
Result<Settings> settings_from_json_text(std::string_view text);
// The compact form, all six keys with null for absent members: the answer of get_settings
// and set_dwgread_path.
std::string settings_to_json(const Settings& settings);
// The text of settings.json: the indented form, all six keys, no line feed at the end.
std::string settings_to_indented_json(const Settings& settings);

}  // namespace dravolint::records
