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

// The sentence after "could not store API key: " or "could not remove API key: ". The
// service's own text for a missing or locked keyring names a D-Bus object path, which
// tells the user nothing they can act on.
std::string described(const platform::SecretError& error) {
  if (error.kind == platform::SecretFailure::no_unlocked_keyring) return std::string(kNoKeyring);
  return error.description;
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
    if (removed.error->kind == platform::SecretFailure::unavailable) {
      return Error{"keychain unavailable: " + removed.error->description};
    }
    return Error{"could not remove API key: " + described(*removed.error)};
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
  if (stored.error->kind == platform::SecretFailure::unavailable) {
    return Error{"keychain unavailable: " + stored.error->description};
  }
  return Error{"could not store API key: " + described(*stored.error)};
}

std::optional<platform::SecretText> load_ai_key(platform::SecretStore& store, AiProvider provider) {
  if (provider == AiProvider::ollama) return std::nullopt;
  auto found = store.lookup(key_account(provider));
  if (!found.ok() || !found.value->has_value()) return std::nullopt;
  const platform::SecretText& stored = **found.value;
  const std::string_view trimmed = text::trim_white_space(stored.view());
  if (trimmed.empty() || text::has_control_or_invalid(trimmed)) return std::nullopt;
  return platform::SecretText(trimmed);
}

}  // namespace dravolint::ai
