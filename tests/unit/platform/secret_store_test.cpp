// The secret store where no Secret Service can be reached (every unit test process runs
// with DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent), and the wiping secret holder.
// The real service is exercised by tests/keyring in a session bus of its own.
#include "platform/secret_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace dravolint::platform {
namespace {

TEST(SecretStoreUnreachable, EveryCallFailsAsUnavailableAndNothingFallsBack) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(bus, nullptr);
  ASSERT_EQ(std::string(bus), "unix:path=/nonexistent")
      << "unit tests must never reach a real keyring";
  auto store = make_system_secret_store();
  const auto stored = store->store("anthropic-api-key", "label", SecretText("sk-test"));
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error->kind, SecretFailure::unavailable);
  EXPECT_FALSE(stored.error->description.empty());
  const auto found = store->lookup("anthropic-api-key");
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error->kind, SecretFailure::unavailable);
  const auto removed = store->remove("anthropic-api-key");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error->kind, SecretFailure::unavailable);
  const auto seen = store->peek("anthropic-api-key");
  ASSERT_FALSE(seen.ok());
  EXPECT_EQ(seen.error->kind, SecretFailure::unavailable);
}

TEST(SecretStoreUnreachable, RefusedOnTheThreadThatOwnsTheMainLoop) {
  GMainContext* main_context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(main_context));
  auto store = make_system_secret_store();
  const auto found = store->lookup("anthropic-api-key");
  g_main_context_release(main_context);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error->kind, SecretFailure::unavailable);
  EXPECT_NE(found.error->description.find("window's thread"), std::string::npos);
}

TEST(SecretText, MovesLeaveNothingBehind) {
  SecretText first("sk-123");
  SecretText second(std::move(first));
  EXPECT_TRUE(first.empty());  // NOLINT: the moved-from state is part of the contract
  EXPECT_EQ(second.view(), "sk-123");
  EXPECT_STREQ(second.c_str(), "sk-123");
  SecretText third;
  third = std::move(second);
  EXPECT_TRUE(second.empty());  // NOLINT
  EXPECT_EQ(third.view(), "sk-123");
}

TEST(MemorySecretStore, StoresReplacesRemovesAndCanBeUnreachable) {
  auto store = make_memory_secret_store();
  EXPECT_FALSE(store->lookup("a").value->has_value());
  ASSERT_TRUE(store->store("a", "l", SecretText("one")).ok());
  ASSERT_TRUE(store->store("a", "l", SecretText("two")).ok());
  EXPECT_EQ((*store->lookup("a").value)->view(), "two");
  ASSERT_TRUE(store->remove("a").ok());
  ASSERT_TRUE(store->remove("a").ok());
  EXPECT_FALSE(store->lookup("a").value->has_value());
  auto down = make_memory_secret_store(false);
  EXPECT_EQ(down->lookup("a").error->kind, SecretFailure::unavailable);
}

}  // namespace
}  // namespace dravolint::platform

namespace dravolint::platform {
namespace {

TEST(SecretStoreErrors, AMissingOrLockedKeyringIsToldApartFromOtherFailures) {
  const struct {
    const char* domain;
    int code;
    bool no_keyring;
  } kCases[] = {
      {"g-dbus-error-quark", G_DBUS_ERROR_UNKNOWN_OBJECT, true},  // no login collection yet
      {"secret-error-quark", 2, true},                            // the item's collection is locked
      {"secret-error-quark", 3, true},                            // no such collection
      {"secret-error-quark", 1, false},  // a protocol error says nothing of the keyring
      {"g-dbus-error-quark", G_DBUS_ERROR_NO_MEMORY, false},
      {"g-io-error-quark", G_DBUS_ERROR_UNKNOWN_OBJECT, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code));
    EXPECT_EQ(means_no_unlocked_keyring(c.domain, c.code), c.no_keyring);
  }
}

}  // namespace
}  // namespace dravolint::platform
