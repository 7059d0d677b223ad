// keyring/keyring_session.h: the Secret Service of tests/keyring/run.sh, and nothing else.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/secret_store.h"

namespace dravolint::testing {

// The store of the throwaway keyring run.sh starts under its own temporary HOME, or null with
// `why` set when these tests run anywhere else or the daemon did not start: a test skips then.
inline std::unique_ptr<platform::SecretStore> private_keyring(std::string& why) {
  const char* session = std::getenv("DRAVOLINT_KEYRING_SESSION");
  const char* home = std::getenv("HOME");
  if (session == nullptr || home == nullptr || std::string(home).rfind(session, 0) != 0) {
    why = "not inside tests/keyring/run.sh's private keyring session";
    return nullptr;
  }
  auto store = platform::make_system_secret_store();
  // Looked at without unlocking, so that asking leaves a locked keyring as it is.
  const auto probe = store->peek("probe");
  if (!probe.ok() && probe.error->kind == platform::SecretFailure::unavailable) {
    why = "gnome-keyring-daemon did not start: " + probe.error->description;
    return nullptr;
  }
  return store;
}

}  // namespace dravolint::testing
