// records/settings.h: the user's settings (settings.json; the answer of get_settings and
// set_dwgread_path).
//
// Every member is optional and absent by default, so an empty file object reads as
// "nothing set". Absent and false mean the same for the two switches.
#pragma once
#include <optional>
#include <string>

namespace dravolint::records {

struct Settings {
  std::optional<std::string> dwgread_path;   // absent: the XREF analysis looks for dwgread itself
  std::optional<std::string> ai_provider;    // "anthropic", "openai" or "ollama", as the page sent it
  std::optional<std::string> ai_model;       // absent: the provider's default model
  std::optional<std::string> ai_ollama_url;  // absent: the default local address
  std::optional<bool> crash_reports_opt_in;  // only an explicit true turns crash reports on
  std::optional<bool> close_to_tray;         // only an explicit true hides the window on close

  bool operator==(const Settings&) const = default;
};

}  // namespace dravolint::records
