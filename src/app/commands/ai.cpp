// app/commands/ai.cpp: the AI settings and key commands and the four suggestions, all on the
// job pool, since each reaches the secret store (see app/command_table.h). Keys are read and
// written only through the secret store; no command ever answers with a key.
#include "ai/keys.h"
#include "ai/suggest.h"
#include "app/app_state.h"
#include "app/commands/commands.h"
#include "app/encode.h"
#include "app/settings_store.h"
#include "records/ai_status.h"
#include "records/ai_suggestion.h"
#include "records/command_args.h"
#include "records/layout.h"
#include "text/unicode.h"

namespace dravolint::app::commands {

namespace {

// Builds a fresh client for each call from the stored AI settings, the secret store and the
// configured endpoints and limits, so a changed provider or model applies to the next suggestion.
ai::AiClient client_for(App& app) {
  App::State& state = app.state();
  return ai::AiClient{load_ai_config(app), state.secrets(), state.config.ai_endpoints,
                      state.config.ai_limits};
}

std::string status_of(App& app) {
  const ai::AiConfig config = load_ai_config(app);
  records::AiStatus status;
  status.provider = std::string(ai::provider_setting_text(config.provider));
  status.model = config.model;
  // Only ollama needs no key; every other provider reports ready only when a key is stored for it.
  status.needs_key = config.provider != ai::AiProvider::ollama;
  // Asked without unlocking the keyring: the status never makes the desktop prompt.
  status.ready = !status.needs_key || ai::has_ai_key(app.state().secrets(), config.provider);
  status.ollama_url = config.ollama_url;
  return records::ai_status_to_json(status);
}

// A setting typed by the user: trimmed, and absent when nothing is left.
std::optional<std::string> setting_text(const std::optional<std::string>& typed) {
  // Example: "  gpt " becomes "gpt", while "   " and an absent value both become nullopt, leaving
  // the setting unset.
  if (!typed) return std::nullopt;
  const std::string_view trimmed = text::trim_white_space(*typed);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

Result<std::string> ai_status(const Args&, App& app) {
  return status_of(app);
}

Result<std::string> set_ai_config(const Args& args, App& app) {
  auto provider = args.optional_text("provider");
  if (!provider.ok()) return provider.error();
  auto model = args.optional_text("model");
  if (!model.ok()) return model.error();
  auto ollama_url = args.optional_text("ollamaUrl");
  if (!ollama_url.ok()) return ollama_url.error();
  // All three settings are overwritten together, so a field the call leaves out is reset to absent
  // rather than kept.
  auto written = update_settings(app, [&](records::Settings& s) {
    s.ai_provider = setting_text(provider.value());
    s.ai_model = setting_text(model.value());
    s.ai_ollama_url = setting_text(ollama_url.value());
  });
  if (!written.ok()) return written.error();
  // Answers the status read back after the write, so the page sees the ready flag for the provider
  // just chosen.
  return status_of(app);
}

Result<std::string> set_ai_key(const Args& args, App& app) {
  auto provider = args.text("provider");
  if (!provider.ok()) return provider.error();
  auto key = args.optional_text("key");
  if (!key.ok()) return key.error();
  std::optional<std::string_view> typed;
  // An absent or null key reaches store_ai_key as nullopt.
  if (key.value()) typed = *key.value();
  Status stored =
      ai::store_ai_key(app.state().secrets(), ai::parse_ai_provider(provider.value()), typed);
  // The argument's copy of the key goes as soon as the store has it.
  if (key.value()) explicit_bzero(key.value()->data(), key.value()->size());
  // The wipe above runs before this return, so a failed store also clears the argument's copy.
  if (!stored.ok()) return stored.error();
  // Success answers JSON null, so the key never appears in the answer.
  return json_null();
}

Result<std::string> ai_suggest_name(const Args& args, App& app) {
  auto filename = args.text("filename");
  if (!filename.ok()) return filename.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  // The filename and ruleset are read and checked before the client is built, so a bad argument
  // never reaches the provider.
  auto suggested = ai::suggest_name(client_for(app), filename.value(), ruleset.value());
  if (!suggested.ok()) return suggested.error();
  return records::serialize_name_suggestion(suggested.value());
}

Result<std::string> ai_suggest_layout(const Args& args, App& app) {
  auto instruction = args.text("instruction");
  if (!instruction.ok()) return instruction.error();
  auto ruleset = args.record<records::Ruleset>("ruleset");
  if (!ruleset.ok()) return ruleset.error();
  auto layout = ai::suggest_layout(client_for(app), instruction.value(), ruleset.value());
  if (!layout.ok()) return layout.error();
  return records::layout_to_json(std::move(layout.value()));
}

Result<std::string> ai_suggest_ruleset(const Args& args, App& app) {
  auto instruction = args.text("instruction");
  if (!instruction.ok()) return instruction.error();
  auto ruleset = ai::suggest_ruleset(client_for(app), instruction.value());
  if (!ruleset.ok()) return ruleset.error();
  return records::ruleset_to_json(std::move(ruleset.value()));
}

Result<std::string> ai_suggest_rulesets_from_memo(const Args& args, App& app) {
  auto memo = args.text("memo");
  if (!memo.ok()) return memo.error();
  auto drafted = ai::suggest_rulesets_from_memo(client_for(app), memo.value());
  if (!drafted.ok()) return drafted.error();
  return records::serialize_memo_rulesets(drafted.value());
}

}  // namespace dravolint::app::commands
