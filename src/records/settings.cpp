#include "records/settings.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "records/record_io.h"
#include "text/utf8.h"

namespace dravolint::records {

Result<Settings> settings_from_json_text(std::string_view text) {
  return from_json_text<Settings>(text);
}

namespace {

// `text` with every byte of an ill-formed UTF-8 sequence as '?', the same length, and where
// those bytes were: a hand edit saved in Latin-1 costs only the members it touched.
std::string with_bad_bytes_marked(std::string_view text, std::vector<std::size_t>& bad) {
  std::string marked(text);
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    const text::Utf8Sequence sequence = text::utf8_sequence(data + at, text.size() - at);
    if (sequence.length != 0) {
      at += sequence.length;
      continue;
    }
    const std::size_t end = at + std::max<std::size_t>(sequence.bad_length, 1);
    for (; at < end && at < text.size(); ++at) {
      marked[at] = '?';
      bad.push_back(at);
    }
  }
  return marked;
}

// Where each member's value stands in `text` (an object's indented or compact form), by the
// member's key as read: the reader's own positions, so that no value's text is ever taken
// for another member's.
struct MemberPlace {
  std::string key;
  std::size_t start = 0;
  std::size_t end = 0;
};
Result<std::vector<MemberPlace>> member_places(std::string_view text) {
  TextReader in(text);
  if (in.peek_after_ws() != '{') return in.error_at_next("expected an object");
  if (Status entered = in.enter_nested(); !entered.ok()) return entered.error();
  std::vector<MemberPlace> places;
  std::string key;
  for (bool first = true;; first = false) {
    auto more = in.next_key(first, key);
    if (!more.ok()) return more.error();
    if (!more.value()) break;
    if (Status colon = in.read_colon(); !colon.ok()) return colon.error();
    in.peek_after_ws();
    MemberPlace place{key, in.offset(), 0};
    if (Status skipped = in.skip_value(); !skipped.ok()) return skipped.error();
    place.end = in.offset();
    places.push_back(std::move(place));
  }
  in.close_nested();
  if (Status end = in.finish(); !end.ok()) return end.error();
  return places;
}

}  // namespace

Result<SettingsRead> settings_from_json_text_keeping(std::string_view text) {
  auto whole = from_json_text<Settings>(text);
  // Bytes that are not UTF-8 are read as '?' to find the members; one of the six whose value
  // holds any is left out and kept as written, and anywhere else (a key, another member,
  // between members) the file fails as a whole.
  std::vector<std::size_t> bad;
  const std::string marked = with_bad_bytes_marked(text, bad);
  TextReader peek(marked);
  if (peek.peek_after_ws() != '{') {
    if (!whole.ok()) return whole.error();
    return SettingsRead{std::move(whole.value()), {}, {}};
  }
  auto places = member_places(marked);
  if (!places.ok()) return whole.ok() ? places.error() : whole.error();
  constexpr auto keys = detail::member_keys<Settings>();
  std::array<bool, keys.size()> seen{};
  SettingsRead read;
  std::size_t next_bad = 0;  // `bad` is in order, and so are the members
  for (const MemberPlace& place : places.value()) {
    const std::string_view member = text.substr(place.start, place.end - place.start);
    bool holds_bad = false;
    for (; next_bad < bad.size() && bad[next_bad] < place.end; ++next_bad) {
      if (bad[next_bad] < place.start) return whole.error();  // in a key, not a value
      holds_bad = true;
    }
    const int index = detail::find_key(keys, place.key);
    if (index < 0) {
      // Only one of the six may hold such bytes: a member this build does not know is no
      // setting of its own to leave out, and a file of nothing else may be no settings at all.
      if (holds_bad) return whole.error();
      read.kept.push_back({place.key, std::string(member)});
      continue;
    }
    // A repeated member leaves no way to tell which the user meant.
    if (seen[static_cast<std::size_t>(index)]) return whole.error();
    seen[static_cast<std::size_t>(index)] = true;
    detail::with_member<Settings>(static_cast<std::size_t>(index), [&](const auto& m) {
      using T = typename std::decay_t<decltype(m)>::Type;
      TextReader value(member);
      T got{};
      // The reader refuses bytes that are not UTF-8 itself; said here, not left to it.
      Status st = holds_bad ? Status(Error{"not UTF-8"}) : Codec<T>::read(value, got);
      if (st.ok()) st = value.finish();
      if (st.ok()) {
        read.value.*(m.field) = std::move(got);
      } else {
        read.left_out.push_back(place.key);
        read.kept.push_back({place.key, std::string(member)});
      }
    });
  }
  if (next_bad < bad.size()) return whole.error();  // after the last member
  if (whole.ok() && read.left_out.empty()) read.value = std::move(whole.value());
  return read;
}

std::string settings_to_indented_json_keeping(const Settings& settings,
                                              const std::vector<SettingsRead::Kept>& kept) {
  std::string text = to_indented_json(settings);
  if (kept.empty()) return text;
  auto places = member_places(text);
  if (!places.ok() || places->empty()) return text;  // never: the text was just written
  constexpr auto keys = detail::member_keys<Settings>();
  // Each of the six still absent takes the value as the file had it, in its own place (the
  // null written there), the last place first so that the earlier ones stay where they are.
  std::vector<std::pair<const MemberPlace*, const std::string*>> placed;
  std::string others;
  for (const SettingsRead::Kept& member : kept) {
    if (detail::find_key(keys, member.key) < 0) {
      std::string quoted;
      json::append_escaped(quoted, member.key);
      others += ",\n  " + quoted + ": " + member.text;
      continue;
    }
    for (const MemberPlace& place : places.value()) {
      if (place.key != member.key) continue;
      if (std::string_view(text).substr(place.start, place.end - place.start) == "null") {
        placed.emplace_back(&place, &member.text);
      }
      break;
    }
  }
  std::sort(placed.begin(), placed.end(),
            [](const auto& a, const auto& b) { return a.first->start > b.first->start; });
  // The members this build does not know follow the six.
  const std::size_t after_last = places->back().end;
  text.insert(after_last, others);
  for (const auto& [place, value] : placed) {
    text.replace(place->start, place->end - place->start, *value);
  }
  return text;
}

std::string settings_to_json(const Settings& settings) {
  return to_compact_json(settings);
}

std::string settings_to_indented_json(const Settings& settings) {
  return to_indented_json(settings);
}

}  // namespace dravolint::records
