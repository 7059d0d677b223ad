// API keys in a real Secret Service: gnome-keyring-daemon on a private session bus with
// a temporary HOME, started by tests/keyring/run.sh.
#include <gtest/gtest.h>

#include <string>

#include "ai/keys.h"
#include "crash/upload.h"
#include "keyring/keyring_session.h"
#include "platform/secret_store.h"

namespace dravolint {
namespace {

using ai::AiProvider;

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only ever the throwaway keyring that run.sh starts under its own temporary HOME.
    std::string why;
    store_ = testing::private_keyring(why);
    if (!store_) GTEST_SKIP() << why;
    (void)store_->remove("anthropic-api-key");
    (void)store_->remove("openai-api-key");
    (void)store_->remove("telemetry-id");
  }
  std::unique_ptr<platform::SecretStore> store_;
};

std::string loaded(platform::SecretStore& store, AiProvider provider) {
  auto key = ai::load_ai_key(store, provider);
  return key ? std::string(key->view()) : "<none>";
}

TEST_F(Keyring, StoreReplaceLoadAndRemove) {
  EXPECT_EQ(loaded(*store_, AiProvider::anthropic), "<none>");
  ASSERT_TRUE(ai::store_ai_key(*store_, AiProvider::anthropic, "  sk-ant-first \n").ok());
  EXPECT_EQ(loaded(*store_, AiProvider::anthropic), "sk-ant-first");
  ASSERT_TRUE(ai::store_ai_key(*store_, AiProvider::anthropic, "sk-ant-second").ok());
  EXPECT_EQ(loaded(*store_, AiProvider::anthropic), "sk-ant-second");
  EXPECT_EQ(loaded(*store_, AiProvider::openai), "<none>");  // one item per account
  ASSERT_TRUE(ai::store_ai_key(*store_, AiProvider::anthropic, std::nullopt).ok());
  EXPECT_EQ(loaded(*store_, AiProvider::anthropic), "<none>");
  ASSERT_TRUE(ai::store_ai_key(*store_, AiProvider::anthropic, "   ").ok());  // nothing to remove
}

TEST_F(Keyring, KeysOfBothProvidersLiveSideBySide) {
  ASSERT_TRUE(ai::store_ai_key(*store_, AiProvider::anthropic, "sk-ant").ok());
  ASSERT_TRUE(ai::store_ai_key(*store_, AiProvider::openai, "sk-oai").ok());
  EXPECT_EQ(loaded(*store_, AiProvider::anthropic), "sk-ant");
  EXPECT_EQ(loaded(*store_, AiProvider::openai), "sk-oai");
}

TEST_F(Keyring, LongestKeyRoundTripsWithAstralCharacters) {
  std::string astral;
  for (int i = 0; i < 640; ++i) astral += "\xF0\x9F\x94\x91";  // U+1F511, two UTF-16 units each
  ASSERT_TRUE(ai::store_ai_key(*store_, AiProvider::openai, astral).ok());
  EXPECT_EQ(loaded(*store_, AiProvider::openai), astral);
}

TEST_F(Keyring, StoredKeyWithALineBreakReadsAsNoKey) {
  // Written by another tool straight into the item; the program itself refuses such keys.
  ASSERT_TRUE(store_->store("openai-api-key", "x", platform::SecretText("sk-a\r\nx-evil: 1")).ok());
  EXPECT_EQ(loaded(*store_, AiProvider::openai), "<none>");
  ASSERT_TRUE(store_->store("openai-api-key", "x", platform::SecretText(" \t ")).ok());
  EXPECT_EQ(loaded(*store_, AiProvider::openai), "<none>");
}

// The crash reports' installation id: made once, then read back from the keyring.
TEST_F(Keyring, InstallationIdIsMadeOnceAndKept) {
  const auto first = crash::installation_id(*store_);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->starts_with("dvl-")) << *first;
  EXPECT_EQ(first->size(), 20u);
  EXPECT_EQ(crash::installation_id(*platform::make_system_secret_store()), first);
  const auto stored = store_->lookup("telemetry-id");
  ASSERT_TRUE(stored.ok() && stored.value->has_value());
  EXPECT_EQ((*stored.value)->view(), *first);
}

}  // namespace
}  // namespace dravolint
