// ai/provider.h: which AI provider answers, with which model, and where Ollama is.
//
// Built afresh from the three optional AI settings for every AI command; nothing is
// cached, so a changed setting applies to the next request.
//   AiConfig config = ai_config_from_settings(s.ai_provider, s.ai_model, s.ai_ollama_url);
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace dravolint::ai {

enum class AiProvider { anthropic, openai, ollama };

// The page keeps the same text as its own default (AI_OLLAMA_DEFAULT_URL).
inline constexpr std::string_view kDefaultOllamaUrl = "http://localhost:11434";

struct AiConfig {
  std::string model;       // never empty
  std::string ollama_url;  // never empty; read only for ollama
  AiProvider provider = AiProvider::anthropic;
  bool operator==(const AiConfig&) const = default;
};

// "anthropic", "openai" or "ollama": the setting text and what ai_status reports.
std::string_view provider_setting_text(AiProvider provider);
// "claude-haiku-4-5", "gpt-4o-mini", "llama3.1".
std::string_view default_model(AiProvider provider);
// The secret store account of a provider's key; empty for ollama, which needs none.
std::string_view key_account(AiProvider provider);
// The name shown in the provider's messages: "Anthropic", "OpenAI", "Ollama".
std::string_view provider_display_name(AiProvider provider);

// Trimmed, A-Z folded; exactly "openai" or "ollama" picks those, anything else anthropic.
AiProvider parse_ai_provider(std::optional<std::string_view> text);

// Each text trimmed; an absent or blank one takes its default. The address keeps its
// scheme, case and trailing slashes as typed.
AiConfig ai_config_from_settings(std::optional<std::string_view> provider,
                                 std::optional<std::string_view> model,
                                 std::optional<std::string_view> ollama_url);

}  // namespace dravolint::ai
