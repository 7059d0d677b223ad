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

// What a key store failure says when the desktop has no unlocked keyring.
inline constexpr std::string_view kNoKeyring =
    "no keyring is unlocked. Unlock your keyring, or create one, in your desktop's Passwords "
    "and Keys, then try again; or use Ollama, which needs no key.";

// Stores the trimmed key, or removes the stored one when `key` is absent or blank.
// Fails with "ollama needs no API key.", "keychain unavailable: {}",
// "could not remove API key: {}" or "could not store API key: {}".
Status store_ai_key(platform::SecretStore& store, AiProvider provider,
                    std::optional<std::string_view> key);

// The stored key, trimmed; nullopt for ollama, for no key, and on any failure.
std::optional<platform::SecretText> load_ai_key(platform::SecretStore& store, AiProvider provider);

}  // namespace dravolint::ai
