/*
 * Builds a provider-specific request body, sends it as one HTTP call, and turns the reply into
 * either the tool's JSON input or a sentence for the user. request_structured_output is the only
 * function here that calls http_send. It picks the URL, body and headers by provider, loads a key
 * only for the two cloud providers, wipes the header values once the call returns, then sorts
 * failures by transport stage, HTTP status and reply shape. The body builders are pure text
 * functions. member and is_string_equal return null or false for a missing field or a wrong type,
 * so each reply can be probed step by step.
 */
#include "ai/client.h"

#include <vector>

#include "ai/keys.h"
#include "json/writer.h"
#include "text/charset.h"
#include "text/utf8.h"

namespace dravolint::ai {

namespace {

using json::Value;

// Returned when a cloud reply reports it stopped at its token limit: Anthropic's stop_reason
// "max_tokens" or OpenAI's finish_reason "length".
constexpr std::string_view kCutOff =
    "The AI response was cut off (it hit the output-token limit). Try a shorter description, or "
    "import fewer standards at once.";
// Returned only for Ollama's done_reason "length".
constexpr std::string_view kLocalCutOff =
    "The AI response was cut off (the local model hit its output limit). Try a more capable model, "
    "or a shorter description.";

// Serialises with JsonWriter into a fresh string; the request builders all end here.
std::string compact(const Value& value) {
  std::string out;
  json::JsonWriter(out).value(value);
  return out;
}

// One chat message object with "role" first, then "content"; the content is copied into the JSON
// value.
Value message(const char* role, std::string_view content) {
  Value entry = Value::object();
  entry["role"] = role;
  entry["content"] = std::string(content);
  return entry;
}

// The system prompt travels as the first chat message, the form used by the OpenAI and Ollama
// bodies; Anthropic takes it as a top-level field instead.
Value system_and_user(std::string_view system_prompt, std::string_view user_text) {
  Value messages = Value::array();
  messages.push_back(message("system", system_prompt));
  messages.push_back(message("user", user_text));
  return messages;
}

// At most `limit` characters of `text`, with any byte that is not UTF-8 shown as U+FFFD.
std::string cut_characters(std::string_view text, std::size_t limit) {
  // Counts decoded units, not bytes: with limit 3, "héllo" gives "hél", and a stray invalid byte
  // counts as one character and becomes U+FFFD.
  std::string out;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size() && count < limit; ++count) {
    const text::CodePoint cp = text::decode_at(text, pos);
    if (cp.valid)
      out.append(text.substr(pos, cp.length));
    else
      text::append_utf8(out, U'\uFFFD');
    pos += cp.length;
  }
  return out;
}

// A provider that echoes the key back in its message must not carry it to the page.
std::string without_key(std::string text, const std::optional<platform::SecretText>& key) {
  // No key, or an empty one, leaves the text as it is, so an empty needle is never searched for.
  if (!key || key->empty()) return text;
  const std::string_view needle = key->view();
  // Each search resumes after the inserted "<key>": "aKEYbKEY" with key "KEY" becomes
  // "a<key>b<key>".
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
    text.replace(at, needle.size(), "<key>");
    // Five is the length of "<key>", so the replacement itself is never searched again.
    at += 5;
  }
  return text;
}

// The number, a space, then whatever phrase platform::http_reason_phrase gives for it.
std::string status_text(long status) {
  std::string code = std::to_string(status);
  return code + " " + platform::http_reason_phrase(status);
}

// Null for a non-object or an absent key, which lets the reply readers chain lookups and test once
// at the end.
const Value* member(const Value& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// False for null, for a non-string and for a different string, so callers need no separate type
// check.
bool is_string_equal(const Value* value, std::string_view expected) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// Ollama's failure body is read for a plain string "error", unlike the object form that
// provider_error_message reads; either result is cut to kMaxProviderMessageChars.
std::string ollama_message(std::string_view body) {
  auto parsed = json::parse_json_value(body);
  if (parsed.ok()) {
    const Value* error = member(parsed.value(), "error");
    if (error != nullptr && error->is_string()) {
      return cut_characters(error->get_ref<const std::string&>(), kMaxProviderMessageChars);
    }
  }
  // A body that is not JSON, or has no string "error", is shown as it came, shortened.
  return cut_characters(body, kMaxProviderMessageChars);
}

}  // namespace

// Offers a single tool and forces it through tool_choice, so a complete reply carries a tool_use
// block that find_tool_use_input can read.
std::string anthropic_request_body(const AiConfig& config, std::string_view system_prompt,
                                   std::string_view user_text, const AiTool& tool) {
  Value body = Value::object();
  body["model"] = config.model;
  // The output cap; a reply that reaches it reports stop_reason "max_tokens", which becomes
  // kCutOff.
  body["max_tokens"] = 4096;
  // The system prompt goes in the top-level "system" field, so "messages" holds only the user
  // turn.
  body["system"] = std::string(system_prompt);
  Value offered = Value::object();
  offered["name"] = tool.name;
  offered["description"] = tool.description;
  offered["input_schema"] = tool.schema;
  body["tools"] = Value::array({std::move(offered)});
  Value choice = Value::object();
  choice["type"] = "tool";
  choice["name"] = tool.name;
  body["tool_choice"] = std::move(choice);
  Value messages = Value::array();
  messages.push_back(message("user", user_text));
  body["messages"] = std::move(messages);
  return compact(body);
}

// The tool is wrapped as a "function", and tool_choice names it so the model must call it. The
// reply returns its arguments as a JSON string, which request_structured_output parses a second
// time.
std::string openai_request_body(const AiConfig& config, std::string_view system_prompt,
                                std::string_view user_text, const AiTool& tool) {
  Value body = Value::object();
  body["model"] = config.model;
  body["messages"] = system_and_user(system_prompt, user_text);
  Value function = Value::object();
  function["name"] = tool.name;
  function["description"] = tool.description;
  function["parameters"] = tool.schema;
  Value offered = Value::object();
  offered["type"] = "function";
  offered["function"] = std::move(function);
  body["tools"] = Value::array({std::move(offered)});
  Value forced = Value::object();
  forced["name"] = tool.name;
  Value choice = Value::object();
  choice["type"] = "function";
  choice["function"] = std::move(forced);
  body["tool_choice"] = std::move(choice);
  return compact(body);
}

// Offers no tool: the tool's schema goes in "format" to constrain the reply text. The reply's
// message content is that JSON as a string.
std::string ollama_request_body(const AiConfig& config, std::string_view system_prompt,
                                std::string_view user_text, const AiTool& tool) {
  Value body = Value::object();
  body["model"] = config.model;
  body["messages"] = system_and_user(system_prompt, user_text);
  body["format"] = tool.schema;
  // Non-streamed, so the whole answer arrives as one JSON object that parse_json_value can read.
  body["stream"] = false;
  Value options = Value::object();
  // Temperature zero for answers that repeat as closely as the model allows.
  options["temperature"] = 0;
  body["options"] = std::move(options);
  return compact(body);
}

std::string ollama_chat_url(std::string_view ollama_url) {
  while (!ollama_url.empty() && ollama_url.back() == '/') ollama_url.remove_suffix(1);
  return std::string(ollama_url) + "/api/chat";
}

std::string provider_error_message(std::string_view body) {
  auto parsed = json::parse_json_value(body);
  if (parsed.ok()) {
    const Value* error = member(parsed.value(), "error");
    // "error" must be an object for "message" to be read; a string "error" falls through to the
    // whole body.
    const Value* text =
        error != nullptr && error->is_object() ? member(*error, "message") : nullptr;
    if (text != nullptr && text->is_string()) return text->get_ref<const std::string&>();
  }
  return std::string(body);
}

// Only the first tool_use block counts: if it has no "input", the result is nullopt even when a
// later block has one.
std::optional<Value> find_tool_use_input(const Value* content) {
  if (content == nullptr || !content->is_array()) return std::nullopt;
  for (const Value& block : *content) {
    if (!is_string_equal(member(block, "type"), "tool_use")) continue;
    const Value* input = member(block, "input");
    if (input == nullptr) return std::nullopt;
    return *input;
  }
  return std::nullopt;
}

// Validation failures return early and send nothing. After the call, transport failures, non-2xx
// statuses, unparsable bodies and cut-off replies are checked in that order before the
// provider-specific reading.
Result<Value> request_structured_output(const AiClient& client, std::string_view system_prompt,
                                        std::string_view user_text, const AiTool& tool) {
  const AiConfig& config = client.config;
  const AiProvider provider = config.provider;
  const std::string name(provider_display_name(provider));

  // Stays empty for Ollama, and without_key then leaves messages unchanged; for the cloud
  // providers it is kept past the send so error text can be cleaned of it.
  std::optional<platform::SecretText> key;
  platform::HttpRequest request;
  // Ollama gets only a content-type header and no key.
  if (provider == AiProvider::ollama) {
    request.url = ollama_chat_url(config.ollama_url);
    request.body = ollama_request_body(config, system_prompt, user_text, tool);
    request.headers.push_back({"content-type", "application/json"});
  } else {
    // Any store failure reads as no key here, so a locked or missing keyring also ends in the
    // Settings message.
    key = load_ai_key(client.keys, provider);
    if (!key) return Error{"Add your " + name + " API key in Settings to use AI features."};
    if (provider == AiProvider::anthropic) {
      request.url = client.endpoints.anthropic;
      request.body = anthropic_request_body(config, system_prompt, user_text, tool);
      // The key is copied into the header, and the wipe after the send clears that copy.
      request.headers.push_back({"x-api-key", std::string(key->view())});
      request.headers.push_back({"anthropic-version", "2023-06-01"});
    } else {
      request.url = client.endpoints.openai;
      request.body = openai_request_body(config, system_prompt, user_text, tool);
      request.headers.push_back({"authorization", "Bearer " + std::string(key->view())});
    }
    request.headers.push_back({"content-type", "application/json"});
  }

  // Blocks until the reply arrives or the limits in client.limits end the call.
  platform::HttpOutcome outcome = platform::http_send(request, client.limits);
  // The request's copies of the key go now, whatever came back.
  for (platform::HttpHeader& header : request.headers) {
    // Every header value is zeroed, content-type included, because the loop does not tell which
    // ones hold a key.
    explicit_bzero(header.value.data(), header.value.size());
  }
  if (outcome.failure) {
    const std::string& described = outcome.failure->description;
    // A failure after the request went out is reported as a read failure; any other stage counts
    // as not reaching the host.
    if (outcome.failure->stage == platform::HttpStage::read) {
      return Error{"reading " + name + " response failed: " + described};
    }
    if (provider == AiProvider::ollama) {
      return Error{"couldn't reach Ollama at " + config.ollama_url + " \u2014 is it running? (" +
                   described + ")"};
    }
    return Error{"couldn't reach " + name + ": " + described};
  }
  // With no failure set, a reply is taken to be present.
  platform::HttpReply& reply = *outcome.reply;
  // The body is text in the charset its content type names (UTF-8 when it names none).
  reply.body = text::decode_to_utf8(reply.body, text::charset_of_content_type(reply.content_type));

  // Only 200 to 299 go on to parsing; a 3xx status also lands in the error path.
  if (reply.status < 200 || reply.status > 299) {
    if (provider == AiProvider::ollama) {
      return Error{"Ollama error " + status_text(reply.status) + ": " + ollama_message(reply.body)};
    }
    // The key goes before the message is cut: a cut first could leave part of a key that
    // straddles the cut, which no longer matches the whole key.
    const std::string shown = cut_characters(without_key(provider_error_message(reply.body), key),
                                             kMaxProviderMessageChars);
    // 429 and 401 get their own advice; every other status uses the generic form with its reason
    // phrase.
    if (reply.status == 429) {
      return Error{name + " rate limit / quota reached (429). Try again shortly. [" + shown + "]"};
    }
    if (reply.status == 401) {
      return Error{name + " rejected the API key (401). Check it in Settings. [" + shown + "]"};
    }
    return Error{name + " error " + status_text(reply.status) + ": " + shown};
  }

  // The decoded UTF-8 body is parsed once; each provider's case then reads its own shape from
  // root.
  auto parsed = json::parse_json_value(reply.body);
  if (!parsed.ok()) return Error{"unreadable " + name + " response: " + parsed.error().text};
  const Value& root = parsed.value();

  switch (provider) {
    case AiProvider::anthropic: {
      // Checked before the content, so a truncated reply is reported as cut off even when it holds
      // a partial tool_use block.
      if (is_string_equal(member(root, "stop_reason"), "max_tokens"))
        return Error{std::string(kCutOff)};
      auto input = find_tool_use_input(member(root, "content"));
      if (!input) return Error{"Anthropic returned no structured result."};
      return std::move(*input);
    }
    case AiProvider::openai: {
      // finish_reason is read before the tool calls, so "length" wins even if tool_calls are
      // present.
      const Value* finish = nullptr;
      const Value* choices = member(root, "choices");
      if (choices != nullptr && choices->is_array() && !choices->empty()) {
        finish = member((*choices)[0], "finish_reason");
      }
      if (is_string_equal(finish, "length")) return Error{std::string(kCutOff)};
      const Value* arguments = nullptr;
      // Only the first choice and its first tool call are read; any others are ignored.
      if (choices != nullptr && choices->is_array() && !choices->empty()) {
        const Value* message_value = member((*choices)[0], "message");
        const Value* calls = message_value ? member(*message_value, "tool_calls") : nullptr;
        if (calls != nullptr && calls->is_array() && !calls->empty()) {
          const Value* function = member((*calls)[0], "function");
          arguments = function ? member(*function, "arguments") : nullptr;
        }
      }
      if (arguments == nullptr || !arguments->is_string()) {
        return Error{"OpenAI returned no structured result."};
      }
      // OpenAI's arguments are JSON inside a string, hence the second parse.
      auto value = json::parse_json_value(arguments->get_ref<const std::string&>());
      if (!value.ok()) return Error{"OpenAI returned unparseable arguments: " + value.error().text};
      return std::move(value.value());
    }
    case AiProvider::ollama: {
      // A cut-off local reply gets the local-model advice rather than the cloud one.
      if (is_string_equal(member(root, "done_reason"), "length"))
        return Error{std::string(kLocalCutOff)};
      const Value* message_value = member(root, "message");
      const Value* content = message_value ? member(*message_value, "content") : nullptr;
      if (content == nullptr || !content->is_string()) {
        return Error{"Ollama returned no structured result."};
      }
      // The content string must itself be JSON matching the schema sent as "format".
      auto value = json::parse_json_value(content->get_ref<const std::string&>());
      if (!value.ok()) {
        return Error{"Ollama returned unparseable JSON (try a more capable model): " +
                     value.error().text};
      }
      return std::move(value.value());
    }
  }
  // Reached only when provider matches none of the three cases above.
  return Error{"Anthropic returned no structured result."};
}

}  // namespace dravolint::ai
