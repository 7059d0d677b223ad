/*
 * Maps each AiProvider to its setting text, default model, secret-store account and display name,
 * and builds an AiConfig from the three raw settings. In each switch anthropic breaks to the
 * return after it, so anthropic and any value outside the named cases get anthropic's answer.
 */
#include "ai/provider.h"

#include "text/unicode.h"

namespace dravolint::ai {

std::string_view provider_setting_text(AiProvider provider) {
  switch (provider) {
    case AiProvider::openai:
      return "openai";
    case AiProvider::ollama:
      return "ollama";
    case AiProvider::anthropic:
      break;
  }
  return "anthropic";
}

std::string_view default_model(AiProvider provider) {
  switch (provider) {
    case AiProvider::openai:
      return "gpt-4o-mini";
    case AiProvider::ollama:
      return "llama3.1";
    case AiProvider::anthropic:
      break;
  }
  return "claude-haiku-4-5";
}

std::string_view key_account(AiProvider provider) {
  switch (provider) {
    case AiProvider::openai:
      return "openai-api-key";
    case AiProvider::ollama:
      // Empty because Ollama has no key; load_ai_key and has_ai_key return before asking the store
      // for it.
      return "";
    case AiProvider::anthropic:
      break;
  }
  return "anthropic-api-key";
}

std::string_view provider_display_name(AiProvider provider) {
  switch (provider) {
    case AiProvider::openai:
      return "OpenAI";
    case AiProvider::ollama:
      return "Ollama";
    case AiProvider::anthropic:
      break;
  }
  return "Anthropic";
}

// " OpenAI " trims and folds to "openai"; "open ai" and an absent setting both give anthropic.
AiProvider parse_ai_provider(std::optional<std::string_view> text) {
  if (!text) return AiProvider::anthropic;
  const std::string folded = text::ascii_lower(text::trim_white_space(*text));
  if (folded == "openai") return AiProvider::openai;
  if (folded == "ollama") return AiProvider::ollama;
  return AiProvider::anthropic;
}

AiConfig ai_config_from_settings(std::optional<std::string_view> provider,
                                 std::optional<std::string_view> model,
                                 std::optional<std::string_view> ollama_url) {
  AiConfig config;
  config.provider = parse_ai_provider(provider);
  const std::string_view trimmed_model =
      model ? text::trim_white_space(*model) : std::string_view{};
  // The default follows the provider parsed just above, so a blank model with provider "ollama"
  // gives ollama's default.
  config.model =
      std::string(trimmed_model.empty() ? default_model(config.provider) : trimmed_model);
  const std::string_view trimmed_url =
      ollama_url ? text::trim_white_space(*ollama_url) : std::string_view{};
  // The address is filled in whatever the provider, so the config always holds one.
  config.ollama_url = std::string(trimmed_url.empty() ? kDefaultOllamaUrl : trimmed_url);
  return config;
}

}  // namespace dravolint::ai
