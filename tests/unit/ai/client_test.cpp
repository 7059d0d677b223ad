// The provider request against a mock provider on loopback: the exact bytes sent, and
// every way a reply can fail.
#include "ai/client.h"

#include <gtest/gtest.h>

#include "json/writer.h"
#include "support/mock_http.h"

namespace dravolint::ai {
namespace {

using testing::CannedReply;
using testing::MockHttpServer;
using namespace std::chrono_literals;

AiTool small_tool() {
  json::Value schema = json::Value::object();
  schema["type"] = "object";
  schema["required"] = json::Value::array({"z", "a"});
  return AiTool{"emit_x", "Return x.", schema};
}

class Client : public ::testing::Test {
 protected:
  Client() : keys_(platform::make_memory_secret_store()) {
    (void)keys_->store("anthropic-api-key", "l", platform::SecretText("sk-ant-KEY"));
    (void)keys_->store("openai-api-key", "l", platform::SecretText("sk-oai-KEY"));
  }
  AiClient client(AiProvider provider, std::string model = "m-1") {
    AiClient c{AiConfig{std::move(model), server_.url(), provider}, *keys_};
    c.endpoints.anthropic = server_.url() + "/v1/messages";
    c.endpoints.openai = server_.url() + "/v1/chat/completions";
    return c;
  }
  Result<json::Value> ask(AiProvider provider) {
    return request_structured_output(client(provider), "Sys \"q\"", "User\ntext é", small_tool());
  }
  MockHttpServer server_;
  std::unique_ptr<platform::SecretStore> keys_;
};

std::string compact(const json::Value& value) {
  std::string out;
  json::JsonWriter(out).value(value);
  return out;
}

const char* kAnthropicOk =
    R"({"content":[{"type":"tool_use","name":"emit_x","input":{"v":1}}],"stop_reason":"tool_use"})";

TEST_F(Client, AnthropicBodyAndHeadersExactly) {
  server_.reply_with(CannedReply(200, kAnthropicOk));
  auto got = ask(AiProvider::anthropic);
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(compact(got.value()), R"({"v":1})");
  const auto seen = server_.requests().at(0);
  EXPECT_EQ(seen.path, "/v1/messages");
  EXPECT_EQ(
      seen.body,
      R"({"model":"m-1","max_tokens":4096,"system":"Sys \"q\"",)"
      R"("tools":[{"name":"emit_x","description":"Return x.","input_schema":{"type":"object","required":["z","a"]}}],)"
      R"("tool_choice":{"type":"tool","name":"emit_x"},"messages":[{"role":"user","content":"User\ntext é"}]})");
  EXPECT_EQ(seen.header("x-api-key"), "sk-ant-KEY");
  EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("authorization"), "");
}

TEST_F(Client, OpenAiBodyAndHeadersExactly) {
  server_.reply_with(CannedReply(
      200,
      R"({"choices":[{"message":{"tool_calls":[{"function":{"name":"emit_x","arguments":"{\"v\":2}"}}]},"finish_reason":"stop"}]})"));
  auto got = ask(AiProvider::openai);
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(compact(got.value()), R"({"v":2})");
  const auto seen = server_.requests().at(0);
  EXPECT_EQ(seen.path, "/v1/chat/completions");
  EXPECT_EQ(
      seen.body,
      R"({"model":"m-1","messages":[{"role":"system","content":"Sys \"q\""},{"role":"user","content":"User\ntext é"}],)"
      R"("tools":[{"type":"function","function":{"name":"emit_x","description":"Return x.","parameters":{"type":"object","required":["z","a"]}}}],)"
      R"("tool_choice":{"type":"function","function":{"name":"emit_x"}}})");
  EXPECT_EQ(seen.header("authorization"), "Bearer sk-oai-KEY");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("x-api-key"), "");
}

TEST_F(Client, OllamaBodyCarriesNoKeyAndNoToolName) {
  server_.reply_with(CannedReply(
      200, R"({"message":{"role":"assistant","content":"{\"v\":3}"},"done_reason":"stop"})"));
  auto got = ask(AiProvider::ollama);
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(compact(got.value()), R"({"v":3})");
  const auto seen = server_.requests().at(0);
  EXPECT_EQ(seen.path, "/api/chat");
  EXPECT_EQ(
      seen.body,
      R"({"model":"m-1","messages":[{"role":"system","content":"Sys \"q\""},{"role":"user","content":"User\ntext é"}],)"
      R"("format":{"type":"object","required":["z","a"]},"stream":false,"options":{"temperature":0}})");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("x-api-key"), "");
  EXPECT_EQ(seen.header("authorization"), "");
}

TEST_F(Client, MissingKeySendsNothing) {
  (void)keys_->remove("anthropic-api-key");
  (void)keys_->remove("openai-api-key");
  server_.reply_with(CannedReply(200, kAnthropicOk));
  auto anthropic = ask(AiProvider::anthropic);
  ASSERT_FALSE(anthropic.ok());
  EXPECT_EQ(anthropic.error().text, "Add your Anthropic API key in Settings to use AI features.");
  auto openai = ask(AiProvider::openai);
  ASSERT_FALSE(openai.ok());
  EXPECT_EQ(openai.error().text, "Add your OpenAI API key in Settings to use AI features.");
  EXPECT_TRUE(server_.requests().empty());
}

struct FailureCase {
  std::string name;
  AiProvider provider;
  int status;
  std::string body;
  std::string expected;  // the error text, or "=" then the compact value returned
};

const std::string k1500(1500, 'e');

const FailureCase kFailures[] = {
    {"a_401_json_message", AiProvider::anthropic, 401,
     R"({"error":{"type":"auth","message":"invalid x-api-key"}})",
     "Anthropic rejected the API key (401). Check it in Settings. [invalid x-api-key]"},
    {"o_401_plain_text", AiProvider::openai, 401, "nope",
     "OpenAI rejected the API key (401). Check it in Settings. [nope]"},
    {"a_401_empty", AiProvider::anthropic, 401, "",
     "Anthropic rejected the API key (401). Check it in Settings. []"},
    {"a_429", AiProvider::anthropic, 429, R"({"error":{"message":"slow down"}})",
     "Anthropic rate limit / quota reached (429). Try again shortly. [slow down]"},
    {"o_429", AiProvider::openai, 429, "x",
     "OpenAI rate limit / quota reached (429). Try again shortly. [x]"},
    {"o_500_text", AiProvider::openai, 500, "oops", "OpenAI error 500 Internal Server Error: oops"},
    {"a_529_unknown_phrase", AiProvider::anthropic, 529, R"({"error":{"message":"Overloaded"}})",
     "Anthropic error 529 <unknown status code>: Overloaded"},
    {"a_error_message_not_string", AiProvider::anthropic, 400, R"({"error":{"message":5}})",
     R"(Anthropic error 400 Bad Request: {"error":{"message":5}})"},
    {"o_message_cut_to_1000", AiProvider::openai, 500, k1500,
     "OpenAI error 500 Internal Server Error: " + std::string(1000, 'e')},
    {"o_key_echoed_is_hidden", AiProvider::openai, 401,
     R"({"error":{"message":"Incorrect API key provided: sk-oai-KEY."}})",
     "OpenAI rejected the API key (401). Check it in Settings. [Incorrect API key provided: "
     "<key>.]"},
    // The key is taken out before the message is cut, wherever the cut falls.
    {"a_key_across_the_cut_is_hidden", AiProvider::anthropic, 401,
     std::string(995, 'm') + "sk-ant-KEY" + std::string(100, 'z'),
     "Anthropic rejected the API key (401). Check it in Settings. [" + std::string(995, 'm') +
         "<key>]"},
    {"o_key_cut_after_its_first_characters_is_hidden", AiProvider::openai, 401,
     R"({"error":{"message":")" + std::string(993, 'm') + R"(sk-oai-KEY and more"}})",
     "OpenAI rejected the API key (401). Check it in Settings. [" + std::string(993, 'm') +
         "<key> a]"},
    {"o_key_after_the_cut_is_gone", AiProvider::openai, 500, std::string(1200, 'm') + "sk-oai-KEY",
     "OpenAI error 500 Internal Server Error: " + std::string(1000, 'm')},
    {"a_redirect_is_an_error_status", AiProvider::anthropic, 302, "",
     "Anthropic error 302 Found: "},
    {"l_404_json_error", AiProvider::ollama, 404, R"({"error":"model \"x\" not found"})",
     "Ollama error 404 Not Found: model \"x\" not found"},
    {"l_401_no_special_text", AiProvider::ollama, 401, "who", "Ollama error 401 Unauthorized: who"},
    {"l_429_no_special_text", AiProvider::ollama, 429, R"({"error":7})",
     R"(Ollama error 429 Too Many Requests: {"error":7})"},
    {"a_cut_off_wins_over_tool_call", AiProvider::anthropic, 200,
     R"({"content":[{"type":"tool_use","input":{}}],"stop_reason":"max_tokens"})",
     "The AI response was cut off (it hit the output-token limit). Try a shorter description, or "
     "import fewer standards at once."},
    {"a_text_block_then_tool_use", AiProvider::anthropic, 200,
     R"({"content":[{"type":"text","text":"hi"},{"type":"tool_use","input":[1,"a"]}],"stop_reason":"tool_use"})",
     R"(=[1,"a"])"},
    {"a_first_tool_use_without_input", AiProvider::anthropic, 200,
     R"({"content":[{"type":"tool_use"},{"type":"tool_use","input":{}}]})",
     "Anthropic returned no structured result."},
    {"a_content_not_array", AiProvider::anthropic, 200,
     R"({"content":{"type":"tool_use","input":{}}})", "Anthropic returned no structured result."},
    {"a_null_input_returned", AiProvider::anthropic, 200,
     R"({"content":[{"type":"tool_use","input":null}]})", "=null"},
    {"o_empty_tool_calls", AiProvider::openai, 200,
     R"({"choices":[{"message":{"tool_calls":[]}}]})", "OpenAI returned no structured result."},
    {"o_prose_only", AiProvider::openai, 200, R"({"choices":[{"message":{"content":"Sure!"}}]})",
     "OpenAI returned no structured result."},
    {"o_arguments_array", AiProvider::openai, 200,
     R"({"choices":[{"message":{"tool_calls":[{"function":{"arguments":"[1,2]"}}]}}]})", "=[1,2]"},
    {"o_finish_length", AiProvider::openai, 200,
     R"({"choices":[{"message":{"tool_calls":[{"function":{"arguments":"{}"}}]},"finish_reason":"length"}]})",
     "The AI response was cut off (it hit the output-token limit). Try a shorter description, or "
     "import fewer standards at once."},
    {"o_finish_length_capitals", AiProvider::openai, 200,
     R"({"choices":[{"message":{"tool_calls":[{"function":{"arguments":"{}"}}]},"finish_reason":"LENGTH"}]})",
     "={}"},
    {"o_length_in_second_choice_only", AiProvider::openai, 200,
     R"({"choices":[{"message":{"tool_calls":[{"function":{"arguments":"{}"}}]}},{"finish_reason":"length"}]})",
     "={}"},
    {"l_done_length", AiProvider::ollama, 200,
     R"({"message":{"content":"{}"},"done_reason":"length"})",
     "The AI response was cut off (the local model hit its output limit). Try a more capable "
     "model, or a shorter description."},
    {"l_content_missing", AiProvider::ollama, 200, R"({"message":{}})",
     "Ollama returned no structured result."},
};

class ClientFailures : public Client, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ClientFailures, GiveTheirText) {
  const FailureCase& c = GetParam();
  server_.reply_with(CannedReply(c.status, c.body));
  auto got = ask(c.provider);
  if (c.expected.rfind('=', 0) == 0) {
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(compact(got.value()), c.expected.substr(1));
  } else {
    ASSERT_FALSE(got.ok()) << compact(got.value());
    EXPECT_EQ(got.error().text, c.expected);
  }
  EXPECT_EQ(server_.requests().size(), 1u);  // one request, no retry
}

INSTANTIATE_TEST_SUITE_P(Ai, ClientFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

struct CharsetCase {
  std::string name;
  AiProvider provider;
  int status;
  std::string content_type;
  std::string body;      // bytes in the content type's charset
  std::string expected;  // the error text, or "=" then the compact value returned
};

const CharsetCase kCharsets[] = {
    {"latin1_reply", AiProvider::anthropic, 200, "application/json; charset=iso-8859-1",
     "{\"content\":[{\"type\":\"tool_use\",\"input\":{\"v\":\"Caf\xe9\"}}]}",
     "={\"v\":\"Caf\u00e9\"}"},
    {"quoted_label_any_case", AiProvider::openai, 200, "application/json;Charset=\"WINDOWS-1252\"",
     "{\"choices\":[{\"message\":{\"tool_calls\":[{\"function\":{\"arguments\":"
     "\"{\\\"p\\\":\\\"\x80 5\\\"}\"}}]}}]}",
     "={\"p\":\"\u20ac 5\"}"},
    {"utf8_when_none_is_named", AiProvider::ollama, 200, "application/json",
     "{\"message\":{\"content\":\"{\\\"n\\\":\\\"Caf\u00e9\\\"}\"}}", "={\"n\":\"Caf\u00e9\"}"},
    {"unknown_label_reads_as_utf8", AiProvider::anthropic, 200,
     "application/json; charset=x-no-such-set",
     "{\"content\":[{\"type\":\"tool_use\",\"input\":\"\u00e9\"}]}", "=\"\u00e9\""},
    {"latin1_error_message", AiProvider::anthropic, 400, "text/plain; charset=ISO-8859-1",
     "Mod\xe8le inconnu", "Anthropic error 400 Bad Request: Mod\u00e8le inconnu"},
};

class ClientCharsets : public Client, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(ClientCharsets, DecodeTheBodyByItsContentType) {
  const CharsetCase& c = GetParam();
  CannedReply reply(c.status, c.body);
  reply.content_type = c.content_type;
  server_.reply_with(reply);
  auto got = ask(c.provider);
  if (c.expected.rfind('=', 0) == 0) {
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(compact(got.value()), c.expected.substr(1));
  } else {
    ASSERT_FALSE(got.ok()) << compact(got.value());
    EXPECT_EQ(got.error().text, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Ai, ClientCharsets, ::testing::ValuesIn(kCharsets),
                         [](const auto& info) { return info.param.name; });

std::string reader_message(std::string_view text) {
  return json::parse_json_value(text).error().text;
}

TEST_F(Client, UnparseableRepliesCarryTheReadersMessage) {
  const struct {
    AiProvider provider;
    int status;
    std::string body;
    std::string expected;
  } kCases[] = {
      {AiProvider::anthropic, 200, "", "unreadable Anthropic response: " + reader_message("")},
      {AiProvider::openai, 204, "", "unreadable OpenAI response: " + reader_message("")},
      {AiProvider::ollama, 200, "<html>",
       "unreadable Ollama response: " + reader_message("<html>")},
      {AiProvider::openai, 200,
       R"({"choices":[{"message":{"tool_calls":[{"function":{"arguments":"{oops"}}]}}]})",
       "OpenAI returned unparseable arguments: " + reader_message("{oops")},
      {AiProvider::ollama, 200, R"({"message":{"content":"Here is your layout"}})",
       "Ollama returned unparseable JSON (try a more capable model): " +
           reader_message("Here is your layout")},
  };
  for (const auto& c : kCases) {
    MockHttpServer server;
    server.reply_with(CannedReply(c.status, c.body));
    AiClient target = client(c.provider);
    target.config.ollama_url = server.url();
    target.endpoints.anthropic = server.url() + "/v1/messages";
    target.endpoints.openai = server.url() + "/v1/chat/completions";
    auto got = request_structured_output(target, "s", "u", small_tool());
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text, c.expected);
  }
}

TEST_F(Client, OllamaAddressLosesEveryTrailingSlashButTheMessageKeepsThem) {
  server_.reply_with(CannedReply(200, R"({"message":{"content":"{}"}})"));
  AiClient target = client(AiProvider::ollama);
  target.config.ollama_url = server_.url() + "//";
  ASSERT_TRUE(request_structured_output(target, "s", "u", small_tool()).ok());
  EXPECT_EQ(server_.requests().at(0).path, "/api/chat");

  const testing::ClosedPort refusing;
  const std::string closed = refusing.url() + "//";
  target.config.ollama_url = closed;
  auto got = request_structured_output(target, "s", "u", small_tool());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text, "couldn't reach Ollama at " + closed +
                                  " — is it running? (error sending request for url (" +
                                  closed.substr(0, closed.size() - 2) + "/api/chat))");
}

TEST_F(Client, OllamaAddressOtherThanHttpSendsNothing) {
  const struct {
    std::string url;
    std::string expected;
  } kCases[] = {
      {"file:///etc",
       "couldn't reach Ollama at file:///etc — is it running? (builder error for url "
       "(file:///etc/api/chat))"},
      {"localhost 11434",
       "couldn't reach Ollama at localhost 11434 — is it running? (builder error)"},
  };
  for (const auto& c : kCases) {
    AiClient target = client(AiProvider::ollama);
    target.config.ollama_url = c.url;
    auto got = request_structured_output(target, "s", "u", small_tool());
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text, c.expected);
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Client, RedirectIsNotFollowedAndTheKeyGoesNowhereElse) {
  MockHttpServer elsewhere;
  elsewhere.reply_with(CannedReply(200, kAnthropicOk));
  server_.reply_with(CannedReply(307, "").redirect_to(elsewhere.url() + "/v1/messages"));
  auto got = ask(AiProvider::anthropic);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text, "Anthropic error 307 Temporary Redirect: ");
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(Client, HungServerEndsAtTheTotalTimeOut) {
  server_.reply_with(CannedReply(200, kAnthropicOk).after(10s));
  AiClient target = client(AiProvider::anthropic);
  target.limits.total_timeout = 300ms;
  auto got = request_structured_output(target, "s", "u", small_tool());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text, "couldn't reach Anthropic: error sending request for url (" +
                                  server_.url() + "/v1/messages)");
}

TEST_F(Client, ReplyOverTheCapIsAReadingFailure) {
  server_.reply_with(CannedReply(200).endless_body());
  AiClient target = client(AiProvider::ollama);
  target.limits.max_reply_bytes = 256 * 1024;
  auto got = request_structured_output(target, "s", "u", small_tool());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text,
            "reading Ollama response failed: error decoding response body for url (" +
                server_.url() + "/api/chat)");
}

TEST_F(Client, DefaultLimits) {
  const platform::HttpLimits limits = client(AiProvider::anthropic).limits;
  EXPECT_EQ(limits.connect_timeout, 10s);
  EXPECT_EQ(limits.total_timeout, 120s);
  EXPECT_EQ(limits.max_reply_bytes, 16u << 20);
  EXPECT_EQ(AiEndpoints{}.anthropic, "https://api.anthropic.com/v1/messages");
  EXPECT_EQ(AiEndpoints{}.openai, "https://api.openai.com/v1/chat/completions");
}

}  // namespace
}  // namespace dravolint::ai
