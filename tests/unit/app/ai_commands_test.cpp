// The AI commands through the dispatch: settings and keys with an in-memory secret store,
// the suggestions against a mock provider reached as Ollama through the real setting.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <utility>

#include "ai/keys.h"
#include "json/writer.h"
#include "support/command_fixture.h"
#include "support/mock_http.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

std::string json_string(std::string_view text) {
  std::string out;
  json::append_escaped(out, text);
  return out;
}

class AiCommands : public CommandFixture {
 protected:
  AppConfig config() override {
    AppConfig config = CommandFixture::config();
    config.secrets = secrets_.get();
    config.ai_endpoints.anthropic = server_.url() + "/v1/messages";
    config.ai_endpoints.openai = server_.url() + "/v1/chat/completions";
    return config;
  }
  std::string key_of(std::string_view account) {
    auto found = secrets_->lookup(account);
    return found.ok() && found.value->has_value() ? std::string((*found.value)->view()) : "<none>";
  }
  void use_mock_ollama() {
    ASSERT_TRUE(call(*app_, "set_ai_config",
                     R"({"provider":"ollama","ollamaUrl":)" + json_string(server_.url()) + "}")
                    .ok);
  }

  MockHttpServer server_;
  std::unique_ptr<platform::SecretStore> secrets_ = platform::make_memory_secret_store();
};

TEST_F(AiCommands, StatusWithNothingSavedIsAnthropicNotReady) {
  const Reply status = call(*app_, "ai_status");
  ASSERT_TRUE(status.ok) << status.body;
  EXPECT_EQ(
      status.body,
      R"({"provider":"anthropic","model":"claude-haiku-4-5","ready":false,"needs_key":true,"ollama_url":"http://localhost:11434"})");
}

TEST_F(AiCommands, SetConfigStoresTrimmedTextsAndAnswersTheNewStatus) {
  const Reply set =
      call(*app_, "set_ai_config", R"({"provider":" OLLAMA ","model":"  ","ollamaUrl":null})");
  ASSERT_TRUE(set.ok) << set.body;
  EXPECT_EQ(
      set.body,
      R"({"provider":"ollama","model":"llama3.1","ready":true,"needs_key":false,"ollama_url":"http://localhost:11434"})");
  const Reply settings = call(*app_, "get_settings");
  EXPECT_NE(settings.body.find(R"("ai_provider":"OLLAMA","ai_model":null,"ai_ollama_url":null)"),
            std::string::npos)
      << settings.body;
  const Reply openai = call(*app_, "set_ai_config", R"({"provider":"openai","model":" gpt-x "})");
  EXPECT_EQ(
      openai.body,
      R"({"provider":"openai","model":"gpt-x","ready":false,"needs_key":true,"ollama_url":"http://localhost:11434"})");
}

TEST_F(AiCommands, SetKeyStoresRemovesAndReadyFollows) {
  ASSERT_TRUE(call(*app_, "set_ai_config", R"({"provider":"openai"})").ok);
  const Reply stored = call(*app_, "set_ai_key", R"({"provider":"openai","key":"  sk-oai-1  "})");
  ASSERT_TRUE(stored.ok) << stored.body;
  EXPECT_EQ(stored.body, "null");
  EXPECT_EQ(key_of("openai-api-key"), "sk-oai-1");
  const Reply status = call(*app_, "ai_status");
  EXPECT_NE(status.body.find(R"("ready":true)"), std::string::npos);
  EXPECT_EQ(status.body.find("sk-oai-1"), std::string::npos);  // the key never comes back
  ASSERT_TRUE(call(*app_, "set_ai_key", R"({"provider":"openai","key":null})").ok);
  EXPECT_EQ(key_of("openai-api-key"), "<none>");
  EXPECT_NE(call(*app_, "ai_status").body.find(R"("ready":false)"), std::string::npos);
}

TEST_F(AiCommands, SetKeyRefusals) {
  const struct {
    std::string args;
    std::string expected;
  } kCases[] = {
      {R"({"provider":"anthropic","key":"sk-a\r\nx-evil: 1"})",
       "could not store API key: the key holds a line break or other control character"},
      {R"({"provider":"OLLAMA","key":"x"})", "ollama needs no API key."},
      {R"({"key":"x"})",
       "invalid args `provider` for command `set_ai_key`: command set_ai_key missing required key "
       "provider"},
  };
  for (const auto& c : kCases) {
    const Reply got = call(*app_, "set_ai_key", c.args);
    EXPECT_FALSE(got.ok) << c.args;
    EXPECT_EQ(got.body, c.expected);
  }
  EXPECT_EQ(key_of("anthropic-api-key"), "<none>");
}

TEST_F(AiCommands, UnreachableKeychainIsReportedAndStatusNotReady) {
  auto down = platform::make_memory_secret_store(false);
  AppConfig config;
  config.data_dir = dir_.path() + "/other";
  config.secrets = down.get();
  auto app = make_app(std::move(config));
  const Reply stored = call(*app, "set_ai_key", R"({"provider":"anthropic","key":"sk-1"})");
  EXPECT_FALSE(stored.ok);
  EXPECT_EQ(stored.body, "keychain unavailable: " + std::string(ai::kNoKeyring));
  EXPECT_NE(call(*app, "ai_status").body.find(R"("ready":false)"), std::string::npos);
}

// A secret store standing in for a desktop keyring that shows its password prompt: every
// call waits until the test lets it go, or fails as a cancelled prompt does.
class PromptingSecretStore final : public platform::SecretStore {
 public:
  platform::SecretResult<std::optional<platform::SecretText>> lookup(std::string_view) override {
    if (!wait_for_prompt()) return {std::nullopt, closed()};
    return {std::optional<platform::SecretText>{}, std::nullopt};
  }
  platform::SecretResult<platform::Done> store(std::string_view, std::string_view,
                                               const platform::SecretText&) override {
    if (!wait_for_prompt()) return {std::nullopt, closed()};
    return {platform::Done{}, std::nullopt};
  }
  platform::SecretResult<platform::Done> remove(std::string_view) override {
    if (!wait_for_prompt()) return {std::nullopt, closed()};
    return {platform::Done{}, std::nullopt};
  }
  // Looking never unlocks, so it never meets the prompt: the item is there, locked.
  platform::SecretResult<platform::SecretPresence> peek(std::string_view) override {
    std::lock_guard lock(mutex_);
    ++peeks_;
    platform::SecretPresence presence;
    presence.present = true;
    return {std::move(presence), std::nullopt};
  }
  // How many calls have come to the prompt, and how many only looked.
  int prompted() {
    std::lock_guard lock(mutex_);
    return prompted_;
  }
  int peeks() {
    std::lock_guard lock(mutex_);
    return peeks_;
  }
  // Blocks until a call is waiting at the prompt.
  void wait_until_prompting() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  // Closes the prompt: `unlocked` lets the waiting calls succeed, otherwise they fail.
  void close_prompt(bool unlocked) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    unlocked_ = unlocked;
    changed_.notify_all();
  }

 private:
  bool wait_for_prompt() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    ++prompted_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return closed_; });
    --waiting_;
    return unlocked_;
  }
  static platform::SecretError closed() {
    return platform::SecretError{platform::SecretFailure::no_unlocked_keyring,
                                 "Object does not exist at path "
                                 "\u201c/org/freedesktop/secrets/collection/login\u201d"};
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  int prompted_ = 0;
  int peeks_ = 0;
  bool closed_ = false;
  bool unlocked_ = false;
};

struct PromptCase {
  std::string name;
  std::string command;
  std::string args;
  bool unlocked;         // how the user closes the prompt
  std::string expected;  // "" when the command succeeds
};

class WhileTheKeyringPrompts : public ::testing::TestWithParam<PromptCase> {};

TEST_P(WhileTheKeyringPrompts, OtherCommandsAnswerAndTheOutcomeIsPlain) {
  const PromptCase& c = GetParam();
  TempDir dir;
  PromptingSecretStore keyring;
  AppConfig config;
  config.data_dir = dir.path() + "/data";
  config.secrets = &keyring;
  auto app = make_app(std::move(config));

  auto answer = std::make_shared<std::promise<Reply>>();
  auto answered = answer->get_future();
  dispatch_command(*app, c.command, c.args, [answer](Reply r) { answer->set_value(std::move(r)); });
  keyring.wait_until_prompting();
  // The prompt is open: the commands of the command lane still answer, one after another.
  EXPECT_TRUE(call(*app, "get_settings").ok);
  EXPECT_TRUE(call(*app, "list_layouts").ok);
  EXPECT_TRUE(call(*app, "set_close_to_tray", R"({"enabled":true})").ok);

  keyring.close_prompt(c.unlocked);
  const Reply reply = answered.get();
  EXPECT_EQ(reply.ok, c.expected.empty()) << reply.body;
  if (!c.expected.empty()) {
    EXPECT_EQ(reply.body, c.expected);
  }
}

const PromptCase kPromptCases[] = {
    {"store_unlocked", "set_ai_key", R"({"provider":"openai","key":"sk-1"})", true, ""},
    {"store_cancelled", "set_ai_key", R"({"provider":"openai","key":"sk-1"})", false,
     "could not store API key: no keyring is unlocked. Unlock your keyring, or create one, in "
     "your desktop's Passwords and Keys, then try again; or use Ollama, which needs no key."},
    {"remove_cancelled", "set_ai_key", R"({"provider":"anthropic","key":null})", false,
     "could not remove API key: no keyring is unlocked. Unlock your keyring, or create one, in "
     "your desktop's Passwords and Keys, then try again; or use Ollama, which needs no key."},
};
INSTANTIATE_TEST_SUITE_P(App, WhileTheKeyringPrompts, ::testing::ValuesIn(kPromptCases),
                         [](const auto& info) { return info.param.name; });

// The page asks for the status as it starts: with the keyring locked, the answer comes at
// once, sees the stored key, and the desktop is never asked to unlock.
TEST(LockedKeyring, TheStatusNeverPrompts) {
  TempDir dir;
  PromptingSecretStore keyring;
  AppConfig config;
  config.data_dir = dir.path() + "/data";
  config.secrets = &keyring;
  auto app = make_app(std::move(config));
  for (const auto& [command, args] :
       {std::pair{"ai_status", "{}"}, std::pair{"set_ai_config", R"({"provider":"openai"})"}}) {
    const Reply reply = call(*app, command, args);
    ASSERT_TRUE(reply.ok) << command << ": " << reply.body;
    EXPECT_NE(reply.body.find(R"("ready":true)"), std::string::npos)
        << command << ": " << reply.body;
  }
  EXPECT_EQ(keyring.prompted(), 0);
  EXPECT_EQ(keyring.peeks(), 2);
}

TEST_F(AiCommands, EachKeyGoesOnlyInItsOwnProvidersHeader) {
  ASSERT_TRUE(call(*app_, "set_ai_key", R"({"provider":"anthropic","key":"sk-ant-9"})").ok);
  ASSERT_TRUE(call(*app_, "set_ai_key", R"({"provider":"openai","key":"sk-oai-9"})").ok);
  server_.reply_with(CannedReply(500, "down"));
  const std::string args = R"({"instruction":"a standard"})";
  for (const char* provider : {"anthropic", "openai", "ollama"}) {
    ASSERT_TRUE(call(*app_, "set_ai_config",
                     std::string(R"({"provider":")") + provider + R"(","ollamaUrl":)" +
                         json_string(server_.url()) + "}")
                    .ok);
    EXPECT_FALSE(call(*app_, "ai_suggest_ruleset", args).ok);
  }
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/v1/messages");
  EXPECT_EQ(seen[0].header("x-api-key"), "sk-ant-9");
  EXPECT_EQ(seen[0].header("authorization"), "");
  EXPECT_EQ(seen[1].path, "/v1/chat/completions");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer sk-oai-9");
  EXPECT_EQ(seen[1].header("x-api-key"), "");
  EXPECT_EQ(seen[2].path, "/api/chat");
  for (const auto& request : seen) {
    std::string all;
    for (const auto& [name, value] : request.headers) all += name + ": " + value + "\n";
    if (request.path == "/api/chat") {
      EXPECT_EQ(all.find("sk-"), std::string::npos) << all;
    }
    EXPECT_EQ(request.body.find("sk-"), std::string::npos);
  }
}

std::string ollama_reply(std::string_view input) {
  return R"({"message":{"role":"assistant","content":)" + json_string(input) + "}}";
}

const char* kRuleset =
    R"({"name":"S","separator":"-","fields":[{"name":"Disc","kind":{"type":"enum","allowed":["A"]}},{"name":"N","kind":{"type":"sequence","digits":3}}]})";

TEST_F(AiCommands, SuggestionsAnswerTheirRecordsThroughTheMockOllama) {
  use_mock_ollama();
  server_.reply_with(CannedReply(200, ollama_reply(R"({"name":"A-001.dwg","rationale":"ok"})")));
  const Reply name = call(*app_, "ai_suggest_name",
                          std::string(R"({"filename":"a1.dwg","ruleset":)") + kRuleset + "}");
  ASSERT_TRUE(name.ok) << name.body;
  EXPECT_EQ(name.body, R"({"name":"A-001.dwg","compliant":true,"rationale":"ok"})");

  MockHttpServer layouts;
  layouts.reply_with(CannedReply(
      200, ollama_reply(R"({"name":"L","segments":[{"type":"field","name":"Disc"}]})")));
  ASSERT_TRUE(call(*app_, "set_ai_config",
                   R"({"provider":"ollama","ollamaUrl":)" + json_string(layouts.url() + "/") + "}")
                  .ok);
  const Reply layout = call(*app_, "ai_suggest_layout",
                            std::string(R"({"instruction":"by disc","ruleset":)") + kRuleset + "}");
  ASSERT_TRUE(layout.ok) << layout.body;
  EXPECT_EQ(layout.body,
            R"({"name":"L","segments":[{"type":"field","name":"Disc"}],"fallback":"Unsorted"})");
}

TEST_F(AiCommands, MemoDraftsCountEveryItemAndShowTheSkipped) {
  use_mock_ollama();
  server_.reply_with(CannedReply(
      200,
      ollama_reply(
          R"({"rulesets":[{"name":"Dwg","separator":"-","fields":[{"name":"A","kind":{"type":"text"}}]},)"
          R"({"separator":"_","fields":[]}],"notes":["Assumed dashes."]})")));
  const Reply memo = call(*app_, "ai_suggest_rulesets_from_memo", R"({"memo":"Our standard."})");
  ASSERT_TRUE(memo.ok) << memo.body;
  EXPECT_NE(
      memo.body.find(
          R"("notes":["Assumed dashes."],"skipped":[{"name":"Draft 2","reason":"the AI returned a ruleset Dravolint couldn't read: )"),
      std::string::npos)
      << memo.body;
}

TEST_F(AiCommands, BlankArgumentsAndMissingKeysSendNothing) {
  const struct {
    std::string command;
    std::string args;
    std::string expected;
  } kCases[] = {
      {"ai_suggest_name", std::string(R"({"filename":"  ","ruleset":)") + kRuleset + "}",
       "No file name to suggest for."},
      {"ai_suggest_layout", std::string(R"({"instruction":"\t","ruleset":)") + kRuleset + "}",
       "Describe how you want files foldered first."},
      {"ai_suggest_ruleset", R"({"instruction":" "})",
       "Describe the naming standard you want first."},
      {"ai_suggest_rulesets_from_memo", R"({"memo":""})",
       "Paste your firm's naming-standard memo first."},
      {"ai_suggest_ruleset", R"({"instruction":"dash separated"})",
       "Add your Anthropic API key in Settings to use AI features."},
      {"ai_suggest_name",
       std::string(
           R"({"filename":"a.dwg","ruleset":{"name":"B","separator":"-","fields":[{"name":"X","kind":{"type":"regex","pattern":"("}}]}})"),
       ""},
      {"ai_suggest_ruleset", R"({})",
       "invalid args `instruction` for command `ai_suggest_ruleset`: command ai_suggest_ruleset "
       "missing required key instruction"},
  };
  for (const auto& c : kCases) {
    const Reply got = call(*app_, c.command, c.args);
    EXPECT_FALSE(got.ok) << c.command;
    if (!c.expected.empty()) {
      EXPECT_EQ(got.body, c.expected);
    }
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AiCommands, FileAddressForOllamaSendsNothing) {
  ASSERT_TRUE(
      call(*app_, "set_ai_config", R"({"provider":"ollama","ollamaUrl":"file:///etc/passwd"})").ok);
  const Reply got = call(*app_, "ai_suggest_ruleset", R"({"instruction":"dashes"})");
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.body,
            "couldn't reach Ollama at file:///etc/passwd — is it running? (builder error for url "
            "(file:///etc/passwd/api/chat))");
}

}  // namespace
}  // namespace dravolint::app
