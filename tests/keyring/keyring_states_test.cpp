// A keyring that is locked, then one whose collection is gone, in the Secret Service that
// tests/keyring/run.sh starts. Run after keyring_secrets: these tests leave the keyring
// locked and then without its collection, so they run in this order and last.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ai/keys.h"
#include "crash/upload.h"
#include "keyring/keyring_session.h"
#include "platform/secret_store.h"

namespace dravolint {
namespace {

using ai::AiProvider;

// The login collection of the test's keyring, through libsecret itself.
struct Login {
  SecretService* service = nullptr;
  SecretCollection* collection = nullptr;
  Login() {
    service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    if (service == nullptr) return;
    collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                  SECRET_COLLECTION_NONE, nullptr, nullptr);
  }
  ~Login() {
    if (collection != nullptr) g_object_unref(collection);
    if (service != nullptr) g_object_unref(service);
  }
  // Asked of the service afresh, not from libsecret's cached properties.
  bool locked() {
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(collection)),
        g_dbus_proxy_get_name(G_DBUS_PROXY(collection)),
        g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)), "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool is_locked = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return is_locked;
  }
};

// How many times the keyring's password prompt was started in this session.
std::size_t prompts_so_far() {
  const char* log = std::getenv("DRAVOLINT_KEYRING_PROMPTS");
  if (log == nullptr) return 0;
  std::ifstream in(log);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

class KeyringStates : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    store_ = testing::private_keyring(why);
    if (!store_) GTEST_SKIP() << why;
  }
  std::unique_ptr<platform::SecretStore> store_;
};

TEST_F(KeyringStates, ALockedKeyringIsNotAskedToUnlockToSeeWhetherAKeyIsStored) {
  ASSERT_TRUE(ai::store_ai_key(*store_, AiProvider::anthropic, "sk-ant-kept").ok());
  ASSERT_TRUE(crash::installation_id(*store_).has_value());
  (void)store_->remove("openai-api-key");
  Login login;
  ASSERT_NE(login.collection, nullptr);
  GList* collections = g_list_append(nullptr, login.collection);
  ASSERT_GE(secret_service_lock_sync(login.service, collections, nullptr, nullptr, nullptr), 1);
  g_list_free(collections);
  ASSERT_TRUE(login.locked());
  const std::size_t prompts_before = prompts_so_far();

  EXPECT_TRUE(ai::has_ai_key(*store_, AiProvider::anthropic));
  EXPECT_FALSE(ai::has_ai_key(*store_, AiProvider::openai));
  const auto seen = store_->peek("anthropic-api-key");
  ASSERT_TRUE(seen.ok()) << seen.error->description;
  EXPECT_TRUE(seen.value->present);
  EXPECT_FALSE(seen.value->secret.has_value());  // not read: that would need the keyring open
  // Crash reports sent at start go without the installation id rather than ask for it.
  EXPECT_EQ(crash::installation_id(*store_), std::nullopt);
  EXPECT_TRUE(login.locked());  // nothing asked to unlock it
  EXPECT_EQ(prompts_so_far(), prompts_before);
}

TEST_F(KeyringStates, WithoutItsCollectionTheKeyringFailsInPlainWords) {
  {
    Login login;
    ASSERT_NE(login.collection, nullptr);
    ASSERT_TRUE(secret_collection_delete_sync(login.collection, nullptr, nullptr));
  }
  EXPECT_FALSE(ai::has_ai_key(*store_, AiProvider::anthropic));
  const Status stored = ai::store_ai_key(*store_, AiProvider::openai, "sk-1");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().text, "could not store API key: " + std::string(ai::kNoKeyring));
}

}  // namespace
}  // namespace dravolint
