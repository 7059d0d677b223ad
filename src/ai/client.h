// ai/client.h: the one provider request behind every AI suggestion.
//
// request_structured_output sends one system prompt, one user text and one tool to the
// configured provider and returns the tool's input, or one sentence for the user. One
// POST, no retry, no streaming. A key goes only to its own provider's host, in that
// provider's header; Ollama gets none. Blocks its thread: never call it on the window's.
//
//   AiClient client{config, *secret_store};
//   auto input = request_structured_output(client, kSystem, user_text, emit_name_tool());
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "ai/provider.h"
#include "ai/tools.h"
#include "json/value.h"
#include "platform/http.h"
#include "platform/secret_store.h"
#include "result.h"

namespace dravolint::ai {

// Where the cloud providers answer. Only the front ends' test flags change these, never
// the settings.
struct AiEndpoints {
  std::string anthropic = "https://api.anthropic.com/v1/messages";
  std::string openai = "https://api.openai.com/v1/chat/completions";
};

// Everything one request needs; the caller keeps the store alive for the call.
struct AiClient {
  AiConfig config;
  platform::SecretStore& keys;
  AiEndpoints endpoints{};
  platform::HttpLimits limits{};  // 10 s to connect, 120 s in all, 16 MiB of reply
};

// A message taken from a reply body is cut to this many characters.
inline constexpr std::size_t kMaxProviderMessageChars = 1000;

// The tool's input as the provider produced it (any JSON value), or the text to show.
Result<json::Value> request_structured_output(const AiClient& client,
                                              std::string_view system_prompt,
                                              std::string_view user_text, const AiTool& tool);

// The compact request body of each provider, keys in their fixed order.
std::string anthropic_request_body(const AiConfig& config, std::string_view system_prompt,
                                   std::string_view user_text, const AiTool& tool);
std::string openai_request_body(const AiConfig& config, std::string_view system_prompt,
                                std::string_view user_text, const AiTool& tool);
std::string ollama_request_body(const AiConfig& config, std::string_view system_prompt,
                                std::string_view user_text, const AiTool& tool);
// `ollama_url` with every trailing "/" removed, then "/api/chat".
std::string ollama_chat_url(std::string_view ollama_url);

// "error"."message" of a failed Anthropic or OpenAI reply when it is a string, else the
// whole body, unshortened: the caller takes out the key, then cuts it to
// kMaxProviderMessageChars characters.
std::string provider_error_message(std::string_view body);

// The "input" of the first element of an Anthropic "content" array whose "type" is
// "tool_use"; nullopt when there is none or that element has no input.
std::optional<json::Value> find_tool_use_input(const json::Value* content);

}  // namespace dravolint::ai
