// records/settings.h: the user's settings (settings.json; the answer of get_settings and
// set_dwgread_path).
//
// Every member is optional and absent by default, so an empty file object reads as
// "nothing set". Absent and false mean the same for the two switches.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// settings.json read member by member. A member of the six whose value does not read (a later
// version's "ask" where this one knows true and false, a hand edit, bytes that are not UTF-8)
// stays absent alone and is named in `left_out`; a member this build does not know is passed
// over. Both are kept as written, in `kept`, so that writing the settings back loses neither.
// Anything else (not JSON, not an object, a repeated member, the array form with a member that
// does not read, bytes that are not UTF-8 anywhere but in the value of one of the six) fails as
// settings_from_json_text does.
struct SettingsRead {
  Settings value;
  std::vector<std::string> left_out;  // the keys of the six left absent, in the file's order
  struct Kept {
    std::string key;   // as read (unescaped)
    std::string text;  // the member's value exactly as the file wrote it
  };
  std::vector<Kept> kept;  // every member not read: those left out and the unknown ones
};
Result<SettingsRead> settings_from_json_text_keeping(std::string_view text);

// The text of settings.json with the members `kept` written back: one of the six in its own
// place (found by reading the text written, never by searching it) while `settings` still
// leaves it absent (a value the user set wins), the others after the six, in their order.
// Without kept members, settings_to_indented_json.
std::string settings_to_indented_json_keeping(const Settings& settings,
                                              const std::vector<SettingsRead::Kept>& kept);

// The compact form, all six keys with null for absent members: the answer of get_settings
// and set_dwgread_path.
std::string settings_to_json(const Settings& settings);
// The text of settings.json: the indented form, all six keys, no line feed at the end.
std::string settings_to_indented_json(const Settings& settings);

}  // namespace dravolint::records
