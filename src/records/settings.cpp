#include "records/settings.h"

#include <array>

#include "records/record_io.h"

namespace dravolint::records {

Result<Settings> settings_from_json_text(std::string_view text) {
  return from_json_text<Settings>(text);
}

Result<SettingsRead> settings_from_json_text_keeping(std::string_view text) {
  auto whole = from_json_text<Settings>(text);
  TextReader in(text);
  if (in.peek_after_ws() != '{') {
    if (!whole.ok()) return whole.error();
    return SettingsRead{std::move(whole.value()), {}, {}};
  }
  constexpr auto keys = detail::member_keys<Settings>();
  std::array<bool, keys.size()> seen{};
  SettingsRead read;
  if (Status entered = in.enter_nested(); !entered.ok()) return whole.error();
  std::string key;
  for (bool first = true;; first = false) {
    auto more = in.next_key(first, key);
    if (!more.ok()) return whole.error();
    if (!more.value()) break;
    if (Status colon = in.read_colon(); !colon.ok()) return whole.error();
    in.peek_after_ws();
    const std::size_t start = in.offset();
    if (Status skipped = in.skip_value(); !skipped.ok()) return whole.error();
    const std::string_view member = text.substr(start, in.offset() - start);
    const int index = detail::find_key(keys, key);
    if (index < 0) {
      read.kept.push_back({key, std::string(member)});
      continue;
    }
    // A repeated member leaves no way to tell which the user meant.
    if (seen[static_cast<std::size_t>(index)]) return whole.error();
    seen[static_cast<std::size_t>(index)] = true;
    detail::with_member<Settings>(static_cast<std::size_t>(index), [&](const auto& m) {
      using T = typename std::decay_t<decltype(m)>::Type;
      TextReader value(member);
      T got{};
      Status st = Codec<T>::read(value, got);
      if (st.ok()) st = value.finish();
      if (st.ok()) {
        read.value.*(m.field) = std::move(got);
      } else {
        read.left_out.push_back(key);
        read.kept.push_back({key, std::string(member)});
      }
    });
  }
  in.close_nested();
  if (Status end = in.finish(); !end.ok()) return whole.error();
  if (whole.ok() && read.left_out.empty()) read.value = std::move(whole.value());
  return read;
}

std::string settings_to_indented_json_keeping(const Settings& settings,
                                              const std::vector<SettingsRead::Kept>& kept) {
  std::string text = to_indented_json(settings);
  if (kept.empty()) return text;
  constexpr auto keys = detail::member_keys<Settings>();
  std::string others;
  for (const SettingsRead::Kept& member : kept) {
    std::string quoted;
    json::append_escaped(quoted, member.key);
    const int index = detail::find_key(keys, member.key);
    if (index < 0) {
      others += ",\n  " + quoted + ": " + member.text;
      continue;
    }
    // Still absent: the written null gives way to the value as the file had it.
    const std::string absent = "\n  " + quoted + ": null";
    const std::size_t at = text.find(absent);
    if (at != std::string::npos) {
      text.replace(at, absent.size(), "\n  " + quoted + ": " + member.text);
    }
  }
  const std::size_t end = text.rfind("\n}");
  if (end != std::string::npos) text.insert(end, others);
  return text;
}

std::string settings_to_json(const Settings& settings) {
  return to_compact_json(settings);
}

std::string settings_to_indented_json(const Settings& settings) {
  return to_indented_json(settings);
}

}  // namespace dravolint::records
