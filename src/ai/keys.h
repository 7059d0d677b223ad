// ai/keys.h: the Anthropic and OpenAI API keys in the secret store.
//
// A key lives only in the secret store (account "anthropic-api-key" or "openai-api-key"),
// is never written elsewhere, logged or returned to the page. A key holding a control
// character is refused, and such a key found stored reads as no key, since it would be
// sent inside an HTTP header.
#pragma once
#include <optional>
#include <string_view>

#include "ai/provider.h"
#include "platform/secret_store.h"
#include "result.h"

namespace dravolint::ai {

// A key may take at most this many UTF-16 code units (a character outside the Basic
// Multilingual Plane counts two).
inline constexpr std::size_t kMaxKeyUtf16Units = 1280;

// What every failure of the key store says after its prefix: the desktop's own texts (a D-Bus
// object path, "Object does not exist at path …") tell the user nothing they can act on.
inline constexpr std::string_view kNoKeyring =
    "no keyring is unlocked. Unlock your keyring, or create one, in your desktop's Passwords "
    "and Keys, then try again; or use Ollama, which needs no key.";

// Stores the trimmed key, or removes the stored one when `key` is absent or blank.
// Fails with "ollama needs no API key.", or one of "keychain unavailable: ",
// "could not remove API key: " and "could not store API key: " followed by kNoKeyring (or,
// for a key refused before the store is asked, the reason).
Status store_ai_key(platform::SecretStore& store, AiProvider provider,
                    std::optional<std::string_view> key);

// The stored key, trimmed; nullopt for ollama, for no key, and on any failure. May make the
// desktop ask the user to unlock the keyring: call it only to use the key.
std::optional<platform::SecretText> load_ai_key(platform::SecretStore& store, AiProvider provider);

// Whether a key is stored for `provider`, asked without ever unlocking the keyring (so no
// password prompt): a key in a locked keyring counts; one that can be read now counts only
// when load_ai_key would give it. False for ollama and on any failure.
bool has_ai_key(platform::SecretStore& store, AiProvider provider);

}  // namespace dravolint::ai
