#include "ai/keys.h"

#include <string>

#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::ai {

namespace {

std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const text::CodePoint cp = text::decode_at(text, pos);
    units += cp.value > 0xFFFF ? 2 : 1;
    pos += cp.length > 0 ? cp.length : 1;
  }
  return units;
}

// The user's text for a failure of the store: its prefix by what failed, then the plain
// sentence, never the service's own description.
Error failure_text(const platform::SecretError& error, std::string_view doing) {
  const std::string_view prefix =
      error.kind == platform::SecretFailure::unavailable ? "keychain unavailable: " : doing;
  return Error{std::string(prefix) + std::string(kNoKeyring)};
}

// A stored key as it may be used: trimmed, and nothing when blank or holding a control
// character.
std::optional<std::string_view> usable(std::string_view stored) {
  const std::string_view trimmed = text::trim_white_space(stored);
  if (trimmed.empty() || text::has_control_or_invalid(trimmed)) return std::nullopt;
  return trimmed;
}

std::string label_for(AiProvider provider) {
  return "Dravolint " + std::string(provider_display_name(provider)) + " API key";
}

}  // namespace

Status store_ai_key(platform::SecretStore& store, AiProvider provider,
                    std::optional<std::string_view> key) {
  if (provider == AiProvider::ollama) {
    return Error{std::string(provider_setting_text(provider)) + " needs no API key."};
  }
  const std::string_view account = key_account(provider);
  const std::string_view trimmed = key ? text::trim_white_space(*key) : std::string_view{};
  if (trimmed.empty()) {
    auto removed = store.remove(account);
    if (removed.ok()) return Ok{};
    return failure_text(*removed.error, "could not remove API key: ");
  }
  // Refused before the store is touched: the key goes into an HTTP header, where a line
  // break would start a header of the sender's choosing.
  if (text::has_control_or_invalid(trimmed)) {
    return Error{"could not store API key: the key holds a line break or other control character"};
  }
  if (utf16_units(trimmed) > kMaxKeyUtf16Units) {
    return Error{
        "could not store API key: Attribute 'password encoded as UTF-16' is longer than "
        "platform limit of 2560 chars"};
  }
  const platform::SecretText secret(trimmed);
  auto stored = store.store(account, label_for(provider), secret);
  if (stored.ok()) return Ok{};
  return failure_text(*stored.error, "could not store API key: ");
}

std::optional<platform::SecretText> load_ai_key(platform::SecretStore& store, AiProvider provider) {
  if (provider == AiProvider::ollama) return std::nullopt;
  auto found = store.lookup(key_account(provider));
  if (!found.ok() || !found.value->has_value()) return std::nullopt;
  const auto key = usable((**found.value).view());
  if (!key) return std::nullopt;
  return platform::SecretText(*key);
}

bool has_ai_key(platform::SecretStore& store, AiProvider provider) {
  if (provider == AiProvider::ollama) return false;
  auto found = store.peek(key_account(provider));
  if (!found.ok() || !found.value->present) return false;
  if (!found.value->secret) return true;  // locked: read only when the key is used
  return usable(found.value->secret->view()).has_value();
}

}  // namespace dravolint::ai
