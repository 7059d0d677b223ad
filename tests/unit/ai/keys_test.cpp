// Provider settings and API keys (over the in-memory secret store; the real Secret
// Service is exercised in tests/keyring).
#include "ai/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ai/provider.h"

namespace dravolint::ai {
namespace {

using Opt = std::optional<std::string_view>;

struct ProviderCase {
  Opt text;
  AiProvider expected;
};

TEST(ParseAiProvider, TrimsFoldsAsciiAndDefaultsToAnthropic) {
  const ProviderCase kCases[] = {
      {" OpenAI ", AiProvider::openai},
      {"OLLAMA", AiProvider::ollama},
      {"\u3000ollama\t", AiProvider::ollama},  // Unicode white space trims too
      {"open ai", AiProvider::anthropic},
      {"gemini", AiProvider::anthropic},
      {"", AiProvider::anthropic},
      {std::nullopt, AiProvider::anthropic},
      {"OLLAMA\u0130", AiProvider::anthropic},  // no folding beyond A-Z
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(parse_ai_provider(c.text), c.expected) << (c.text ? *c.text : "<absent>");
  }
}

struct ConfigCase {
  Opt provider, model, url;
  AiConfig expected;
};

TEST(AiConfigFromSettings, BlankOrAbsentTakesTheDefaults) {
  const ConfigCase kCases[] = {
      {std::nullopt,
       std::nullopt,
       std::nullopt,
       {"claude-haiku-4-5", "http://localhost:11434", AiProvider::anthropic}},
      {"openai",
       "   ",
       std::nullopt,
       {"gpt-4o-mini", "http://localhost:11434", AiProvider::openai}},
      {"ollama", std::nullopt, "  ", {"llama3.1", "http://localhost:11434", AiProvider::ollama}},
      {"ollama",
       " qwen2.5 ",
       " http://10.0.0.5:11434/ ",
       {"qwen2.5", "http://10.0.0.5:11434/", AiProvider::ollama}},
      {"anthropic",
       "claude-x",
       "HTTP://Box:1//",
       {"claude-x", "HTTP://Box:1//", AiProvider::anthropic}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ai_config_from_settings(c.provider, c.model, c.url), c.expected);
}

TEST(AiConfigFromSettings, DefaultOllamaAddressIsThePagesText) {
  EXPECT_EQ(kDefaultOllamaUrl, "http://localhost:11434");
}

std::string stored(platform::SecretStore& store, std::string_view account) {
  auto found = store.lookup(account);
  if (!found.ok() || !found.value->has_value()) return "<none>";
  return std::string((*found.value)->view());
}

std::string units_of(int bmp, int astral) {
  std::string key(static_cast<std::size_t>(bmp), 'k');
  for (int i = 0; i < astral; ++i) key += "\xF0\x9F\x94\x91";  // U+1F511
  return key;
}

struct StoreCase {
  std::string name;
  AiProvider provider;
  std::optional<std::string> key;
  std::string error;            // "" for success
  std::string anthropic_after;  // what the anthropic item holds afterwards
};

const std::string kLimitText =
    "could not store API key: Attribute 'password encoded as UTF-16' is longer than platform limit "
    "of 2560 chars";
const std::string kControlText =
    "could not store API key: the key holds a line break or other control character";

const StoreCase kStoreCases[] = {
    {"trimmed", AiProvider::anthropic, "  sk-ant-1 \n", "", "sk-ant-1"},
    {"exactly_1280_units", AiProvider::anthropic, units_of(1280, 0), "", units_of(1280, 0)},
    {"640_astral_is_1280_units", AiProvider::anthropic, units_of(0, 640), "", units_of(0, 640)},
    {"1281_units", AiProvider::anthropic, units_of(1281, 0), kLimitText, "old"},
    {"1279_plus_one_astral", AiProvider::anthropic, units_of(1279, 1), kLimitText, "old"},
    {"carriage_return_line_feed", AiProvider::anthropic, "sk-a\r\nx-evil: 1", kControlText, "old"},
    {"line_feed", AiProvider::anthropic, "sk-a\nb", kControlText, "old"},
    {"nul", AiProvider::anthropic, std::string("sk-a\0b", 6), kControlText, "old"},
    {"delete", AiProvider::anthropic, "sk-a\x7f", kControlText, "old"},
    {"c1_control", AiProvider::anthropic,
     "sk-\xC2\x80"
     "a",
     kControlText, "old"},
    {"blank_removes", AiProvider::anthropic, " \t", "", "<none>"},
    {"absent_removes", AiProvider::anthropic, std::nullopt, "", "<none>"},
    {"ollama_needs_none", AiProvider::ollama, "sk-x", "ollama needs no API key.", "old"},
    {"ollama_absent_key", AiProvider::ollama, std::nullopt, "ollama needs no API key.", "old"},
};

class StoreAiKey : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreAiKey, WritesOrRefusesWithoutTouchingTheOldKey) {
  const StoreCase& c = GetParam();
  auto store = platform::make_memory_secret_store();
  ASSERT_TRUE(store->store("anthropic-api-key", "l", platform::SecretText("old")).ok());
  const std::optional<std::string_view> key =
      c.key ? std::optional<std::string_view>(*c.key) : std::nullopt;
  const Status got = store_ai_key(*store, c.provider, key);
  if (c.error.empty())
    EXPECT_TRUE(got.ok()) << got.error().text;
  else
    EXPECT_EQ(got.ok() ? "" : got.error().text, c.error);
  EXPECT_EQ(stored(*store, "anthropic-api-key"), c.anthropic_after);
  EXPECT_EQ(stored(*store, "openai-api-key"), "<none>");
}

INSTANTIATE_TEST_SUITE_P(Ai, StoreAiKey, ::testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return info.param.name; });

TEST(StoreAiKey, UnreachableStoreGivesTheKeychainText) {
  auto store = platform::make_memory_secret_store(false);
  const Status stored_key = store_ai_key(*store, AiProvider::openai, "sk-1");
  ASSERT_FALSE(stored_key.ok());
  EXPECT_EQ(stored_key.error().text, "keychain unavailable: " + std::string(kNoKeyring));
  const Status removed = store_ai_key(*store, AiProvider::openai, std::nullopt);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().text.rfind("keychain unavailable: ", 0), 0u);
}

TEST(StoreAiKey, SystemStoreWithoutASessionBusIsUnavailable) {
  auto store = platform::make_system_secret_store();
  const Status got = store_ai_key(*store, AiProvider::anthropic, "sk-1");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text.rfind("keychain unavailable: ", 0), 0u) << got.error().text;
  EXPECT_FALSE(load_ai_key(*store, AiProvider::anthropic));
}

struct LoadCase {
  std::string name;
  std::string stored;
  std::string expected;
};

const LoadCase kLoadCases[] = {
    {"trimmed", "  sk-1 \n", "sk-1"},
    {"white_space_only", " \t\n", "<none>"},
    {"line_break_inside", "sk-1\r\nx: y", "<none>"},
    {"not_utf8", "sk-\xff", "<none>"},
};

class LoadAiKey : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadAiKey, ReadsOnlyAUsableKey) {
  auto store = platform::make_memory_secret_store();
  ASSERT_TRUE(store->store("openai-api-key", "l", platform::SecretText(GetParam().stored)).ok());
  auto key = load_ai_key(*store, AiProvider::openai);
  EXPECT_EQ(key ? std::string(key->view()) : "<none>", GetParam().expected);
  EXPECT_FALSE(load_ai_key(*store, AiProvider::anthropic));
  EXPECT_FALSE(load_ai_key(*store, AiProvider::ollama));
}

INSTANTIATE_TEST_SUITE_P(Ai, LoadAiKey, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return info.param.name; });

// A key store in which every call fails with one error, and whose peek sees one item.
class BrokenKeyring final : public platform::SecretStore {
 public:
  explicit BrokenKeyring(platform::SecretError error) : error_(std::move(error)) {}
  platform::SecretResult<std::optional<platform::SecretText>> lookup(std::string_view) override {
    return {std::nullopt, error_};
  }
  platform::SecretResult<platform::Done> store(std::string_view, std::string_view,
                                               const platform::SecretText&) override {
    return {std::nullopt, error_};
  }
  platform::SecretResult<platform::Done> remove(std::string_view) override {
    return {std::nullopt, error_};
  }
  platform::SecretResult<platform::SecretPresence> peek(std::string_view) override {
    return {std::nullopt, error_};
  }

 private:
  platform::SecretError error_;
};

// Whatever the Secret Service answers, the user reads the plain sentence after the prefix,
// never the service's own words.
TEST(StoreAiKey, EverySecretServiceFailureReadsInPlainWords) {
  using platform::SecretFailure;
  const struct {
    SecretFailure kind;
    const char* description;
    const char* prefix;  // of storing; removing has its own below
  } kCases[] = {
      {SecretFailure::operation,
       "Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d",
       "could not store API key: "},
      {SecretFailure::no_unlocked_keyring, "Cannot create an item in a locked collection",
       "could not store API key: "},
      {SecretFailure::operation,
       "GDBus.Error:org.freedesktop.DBus.Error.NoReply: Message recipient "
       "disconnected from message bus without replying",
       "could not store API key: "},
      {SecretFailure::unavailable, "Could not connect: No such file or directory",
       "keychain unavailable: "},
      {SecretFailure::unavailable, "Cannot autolaunch D-Bus without X11 $DISPLAY",
       "keychain unavailable: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.description);
    BrokenKeyring keyring({c.kind, c.description});
    const Status stored = store_ai_key(keyring, AiProvider::openai, "sk-1");
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().text, c.prefix + std::string(kNoKeyring));
    const Status removed = store_ai_key(keyring, AiProvider::openai, std::nullopt);
    ASSERT_FALSE(removed.ok());
    const std::string remove_prefix = c.kind == SecretFailure::unavailable
                                          ? "keychain unavailable: "
                                          : "could not remove API key: ";
    EXPECT_EQ(removed.error().text, remove_prefix + std::string(kNoKeyring));
    EXPECT_FALSE(has_ai_key(keyring, AiProvider::openai));
  }
}

// A store whose one item sits in a locked keyring: peek sees it, nothing else may be asked.
class LockedKeyring final : public platform::SecretStore {
 public:
  platform::SecretResult<std::optional<platform::SecretText>> lookup(std::string_view) override {
    ++prompts;
    return {std::nullopt,
            platform::SecretError{platform::SecretFailure::no_unlocked_keyring, "locked"}};
  }
  platform::SecretResult<platform::Done> store(std::string_view, std::string_view,
                                               const platform::SecretText&) override {
    ++prompts;
    return {platform::Done{}, std::nullopt};
  }
  platform::SecretResult<platform::Done> remove(std::string_view) override {
    ++prompts;
    return {platform::Done{}, std::nullopt};
  }
  platform::SecretResult<platform::SecretPresence> peek(std::string_view account) override {
    platform::SecretPresence presence;
    presence.present = account == "anthropic-api-key";
    return {std::move(presence), std::nullopt};
  }
  int prompts = 0;
};

TEST(HasAiKey, LooksWithoutUnlockingAndJudgesWhatItCanRead) {
  LockedKeyring locked;
  EXPECT_TRUE(has_ai_key(locked, AiProvider::anthropic));  // stored, read only when used
  EXPECT_FALSE(has_ai_key(locked, AiProvider::openai));
  EXPECT_FALSE(has_ai_key(locked, AiProvider::ollama));
  EXPECT_EQ(locked.prompts, 0);

  auto open = platform::make_memory_secret_store();
  for (const LoadCase& c : kLoadCases) {
    ASSERT_TRUE(open->store("openai-api-key", "l", platform::SecretText(c.stored)).ok());
    EXPECT_EQ(has_ai_key(*open, AiProvider::openai), c.expected != "<none>") << c.name;
  }
  EXPECT_FALSE(has_ai_key(*platform::make_memory_secret_store(false), AiProvider::openai));
}

}  // namespace
}  // namespace dravolint::ai
