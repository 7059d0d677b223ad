// platform/secret_store.h: secrets (API keys, the installation id) in the desktop's
// Secret Service, through libsecret.
//
// One item per account, found by the attributes service = "app.dravolint.desktop" and
// account = the given name. There is no fallback: when the Secret Service cannot be
// reached, every call fails and nothing is written anywhere else. Each call talks to the
// service synchronously, so none may run on the GTK main thread (they are refused there).
//
//   auto store = platform::make_system_secret_store();
//   auto key = store->lookup("anthropic-api-key");   // Result<std::optional<SecretText>>
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace dravolint::platform {

// A secret held in memory: its bytes are overwritten with zeros when it is destroyed or
// replaced. Move-only, so no stray copy is made by accident.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text);
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText();
  std::string_view view() const { return text_; }
  // NUL-terminated, for C interfaces.
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }

 private:
  void wipe() noexcept;
  std::string text_;
};

// What a failed call was doing: reaching the service at all, or the operation itself.
// The key layer chooses its sentence by it ("keychain unavailable: " against
// "could not store API key: "). `no_unlocked_keyring`: the service answered, but has no
// keyring that is unlocked to hold the item (none made yet, a locked one, or the user
// closed the service's own prompt for a password).
enum class SecretFailure { unavailable, operation, no_unlocked_keyring };

struct SecretError {
  SecretFailure kind = SecretFailure::operation;
  std::string description;  // the Secret Service's own message
};

template <typename T>
struct SecretResult {
  std::optional<T> value;            // set on success
  std::optional<SecretError> error;  // set otherwise
  bool ok() const { return !error.has_value(); }
};

struct Done {};

// What is stored for an account, as seen without unlocking anything.
struct SecretPresence {
  bool present = false;
  // The secret, when its keyring is unlocked already; absent for an item in a locked one.
  std::optional<SecretText> secret;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret stored for `account`, or nullopt (in `value`) when none is stored.
  virtual SecretResult<std::optional<SecretText>> lookup(std::string_view account) = 0;
  // Creates or replaces the item of `account`; `label` is what keyring tools show.
  virtual SecretResult<Done> store(std::string_view account, std::string_view label,
                                   const SecretText& secret) = 0;
  // Removes the item of `account`; removing what is not there succeeds.
  virtual SecretResult<Done> remove(std::string_view account) = 0;
  // Whether an item of `account` is stored, looked up without ever unlocking a keyring, so
  // the desktop never shows its password prompt for it (lookup, store and remove may).
  virtual SecretResult<SecretPresence> peek(std::string_view account) = 0;
};

// The session's Secret Service (D-Bus org.freedesktop.secrets), items in its default
// collection. Nothing is cached: every call asks the service again. A call may wait for as
// long as the desktop shows its own password prompt: never make one on a thread that
// other work waits behind.

std::unique_ptr<SecretStore> make_system_secret_store();

// Whether a libsecret error (its GError domain's name and code) means that no keyring is
// unlocked: the default collection does not exist or is locked.
bool means_no_unlocked_keyring(std::string_view error_domain, int code);

// A store in this process's memory only, for tests of the layers above; `reachable`
// false makes every call fail as an unreachable service would.
std::unique_ptr<SecretStore> make_memory_secret_store(bool reachable = true);

}  // namespace dravolint::platform
