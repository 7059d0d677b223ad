#include "rules/evaluate.h"

#include <cassert>
#include <vector>

#include "rules/compile.h"
#include "rules/field_checks.h"
#include "rules/matcher.h"
#include "text/join.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::rules {
namespace {

using records::FieldKind;

constexpr const char* kNoUsableCharacters = "name has no usable characters";

bool has_path_separator(std::string_view s) {
  return s.find_first_of("/\\") != std::string_view::npos;
}

bool ext_matches(const std::vector<std::string>& keys, std::string_view ext) {
  for (const std::string& key : keys) {
    if (text::ascii_iequals(key, ext)) return true;
  }
  return false;
}

void add_note(std::vector<std::string>& notes, std::string note) {
  for (const std::string& n : notes) {
    if (n == note) return;
  }
  notes.push_back(std::move(note));
}

const text::Regex* pattern_of(const CompiledRuleset& c, std::size_t f) {
  return c.field_patterns[f] ? &*c.field_patterns[f] : nullptr;
}

struct CleanedStem {
  std::string stem;
  bool changed = false;
  bool too_long = false;
};

// Runs every clean-up rule over `stem`, each on the result of the one before. A rule
// that matches empty text with `all` set can multiply a name, so each result is held
// to kMaxCleanedNameBytes.
CleanedStem run_cleanup(std::string_view stem, const CompiledRuleset& c) {
  CleanedStem out{std::string(stem)};
  for (const CompiledTransform& rule : c.cleanup_rules) {
    text::Regex::Replaced replaced =
        rule.find.replace(out.stem, rule.replace, rule.all, kMaxCleanedNameBytes);
    if (replaced.too_long) {
      out.too_long = true;
      return out;
    }
    if (replaced.text != out.stem) {
      out.changed = true;
      out.stem = std::move(replaced.text);
    }
  }
  return out;
}

// The head as one free-text field: runs of anything but letters and digits (with their
// combining marks) become one separator; separator characters are trimmed from both ends.
std::string single_text_head(std::string_view head, const records::Field& field,
                             std::string_view separator) {
  std::string out;
  out.reserve(head.size());
  bool in_gap = false;
  for (std::size_t i = 0; i < head.size();) {
    const text::NameChar c = text::name_char_at(head, i);
    if (c.alphanumeric) {
      if (in_gap) out.append(separator);
      in_gap = false;
      out.append(head.substr(i, c.length));
    } else {
      in_gap = true;
    }
    i += c.length;
  }
  if (in_gap) out.append(separator);
  // Trim every character that occurs in the separator, at both ends.
  const auto in_separator = [&](std::string_view bytes) {
    return separator.find(bytes) != std::string_view::npos;
  };
  std::size_t begin = 0;
  while (begin < out.size()) {
    const text::CodePoint cp = text::decode_at(out, begin);
    if (!in_separator(std::string_view(out).substr(begin, cp.length))) break;
    begin += cp.length;
  }
  std::size_t end = out.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80) --start;
    if (!in_separator(std::string_view(out).substr(start, end - start))) break;
    end = start;
  }
  return apply_case(std::string_view(out).substr(begin, end - begin), field.case_);
}

// The outcome of turning the head into values: a new head, or the reason for review.
struct HeadResult {
  bool ok = false;
  std::string head;    // when ok
  std::string reason;  // when !ok
};

std::string part_count_message(const CompiledRuleset& c, std::size_t smallest, std::size_t largest,
                               std::size_t count) {
  const std::string& separator = c.ruleset.separator;
  std::string count_text;
  if (smallest == largest) {
    count_text = std::to_string(smallest) + (smallest == 1 ? " part" : " parts");
  } else {
    count_text = std::to_string(smallest) + "\xE2\x80\x93" + std::to_string(largest) + " parts";
  }
  return "the name should look like \xE2\x80\x9C" + c.field_shape + "\xE2\x80\x9D \xE2\x80\x94 " +
         count_text + " separated by \xE2\x80\x9C" + separator +
         "\xE2\x80\x9D \xE2\x80\x94 but this has " + std::to_string(count);
}

// The second attempt, for parts typed in the wrong order or a missing optional field in
// the middle. Only an unambiguous assignment is used.
bool reorder_parts(const CompiledRuleset& c, const std::vector<std::string>& parts,
                   std::vector<std::string>& notes, std::string& head) {
  const std::vector<records::Field>& fields = c.ruleset.fields;
  const std::size_t n = fields.size();
  if (n < 2 || n > 12 || c.has_date_field) return false;
  if (parts.size() < c.required_field_count || parts.size() > n) return false;
  const auto candidates = candidate_parts(c, parts, 0, n);
  std::vector<bool> optional(n);
  for (std::size_t f = 0; f < n; ++f) {
    optional[f] = fields[f].optional;
    if (!optional[f] && candidates[f].empty()) return false;
  }
  const PartMatch match = match_parts_to_fields(candidates, optional, parts.size());
  if (match.solutions != 1) return false;
  std::vector<std::string> values;
  std::vector<std::string> field_notes;
  bool ascending = true;
  std::optional<std::size_t> previous;
  for (std::size_t f = 0; f < n; ++f) {
    if (!match.first[f]) continue;
    const std::size_t p = *match.first[f];
    auto value = check_field_value(parts[p], fields[f], pattern_of(c, f));
    if (!value.ok()) return false;
    if (value.value() != parts[p])
      field_notes.push_back(change_note(fields[f], parts[p], value.value()));
    if (previous && p < *previous) ascending = false;
    previous = p;
    values.push_back(std::move(value.value()));
  }
  if (!ascending) add_note(notes, "reordered to match the standard");
  for (std::string& note : field_notes) add_note(notes, std::move(note));
  head = text::join(values, c.ruleset.separator);
  return true;
}

HeadResult parts_to_head(std::string_view head, const CompiledRuleset& c,
                         std::vector<std::string>& notes) {
  const std::vector<records::Field>& fields = c.ruleset.fields;
  const std::size_t n = fields.size();
  const std::vector<std::string> parts = split_name_parts(head, c.ruleset.separator);
  const std::vector<std::size_t> spans = field_part_spans(c, 0, n);

  // Fields up to the last required one always take parts; each later field may add its span.
  std::size_t required_prefix = 0;
  for (std::size_t f = 0; f < n; ++f) {
    if (!fields[f].optional) required_prefix = f + 1;
  }
  std::size_t smallest = 0;
  for (std::size_t f = 0; f < required_prefix; ++f) smallest += spans[f];
  std::size_t taking = 0;  // how many leading fields take parts; 0 with no fitting count
  bool count_fits = false;
  std::size_t sum = smallest;
  if (parts.size() == sum) count_fits = true, taking = required_prefix;
  for (std::size_t f = required_prefix; f < n; ++f) {
    sum += spans[f];
    if (!count_fits && parts.size() == sum) count_fits = true, taking = f + 1;
  }
  const std::size_t largest = sum;

  std::string pending;
  if (!count_fits) {
    pending = part_count_message(c, smallest, largest, parts.size());
  } else {
    std::vector<std::string> values;
    values.reserve(taking);
    std::vector<std::string> field_notes;
    std::size_t next = 0;
    for (std::size_t f = 0; f < taking; ++f) {
      const records::Field& field = fields[f];
      Result<std::string> value = Error{""};
      std::string source;
      if (const std::optional<DateSpec>& date = c.field_dates[f]) {
        for (std::size_t k = 0; k < spans[f]; ++k) {
          if (k > 0) source += date->inner_delimiter;
          source += parts[next + k];
        }
        value = normalize_date(source, *date);
      } else {
        source = parts[next];
        value = check_field_value(source, field, pattern_of(c, f));
      }
      next += spans[f];
      if (!value.ok()) {
        pending = field.name + ": " + value.error().text;
        break;
      }
      if (value.value() != source) field_notes.push_back(change_note(field, source, value.value()));
      values.push_back(std::move(value.value()));
    }
    if (pending.empty()) {
      for (std::string& note : field_notes) add_note(notes, std::move(note));
      return {true, text::join(values, c.ruleset.separator), {}};
    }
  }
  std::string reordered;
  if (reorder_parts(c, parts, notes, reordered)) return {true, std::move(reordered), {}};
  return {false, {}, std::move(pending)};
}

// The evaluation pipeline itself, without the final safety checks of evaluate_file_name.
NameVerdict evaluate_pipeline(std::string_view name, const CompiledRuleset& c) {
  const records::Ruleset& rs = c.ruleset;

  std::string_view tidied = name;
  while (!tidied.empty() && (tidied.back() == '.' || tidied.back() == ' ')) tidied.remove_suffix(1);
  const SplitName split = split_extension(tidied);

  if (!c.apply_ext_keys.empty()) {
    if (!split.extension || !ext_matches(c.apply_ext_keys, *split.extension)) {
      return NameVerdict::compliant();
    }
  }

  std::vector<std::string> notes;
  if (tidied.size() != name.size()) add_note(notes, "removed trailing dots/spaces");

  CleanedStem cleaned = run_cleanup(split.stem, c);
  if (cleaned.too_long) {
    return NameVerdict::review("cleanup rules made the name longer than " +
                               std::to_string(kMaxCleanedNameBytes) + " bytes");
  }
  const std::string& stem = cleaned.stem;
  if (has_path_separator(stem)) {
    return NameVerdict::review(
        "cleanup rule produced a path separator \xE2\x80\x94 refused for safety");
  }
  if (cleaned.changed) add_note(notes, "cleanup");

  std::optional<std::string> new_ext;
  if (split.extension) {
    const std::string_view ext = *split.extension;
    new_ext = rs.lowercase_ext ? text::to_lower(ext) : std::string(ext);
    if (!c.allowed_ext_keys.empty() && !ext_matches(c.allowed_ext_keys, *new_ext)) {
      return NameVerdict::review("extension ." + std::string(ext) + " is not in the allowed list");
    }
    if (*new_ext != ext) add_note(notes, "extension");
  }

  std::string_view head = stem;
  std::optional<std::string> title_text;
  if (rs.title) {
    const std::size_t at = stem.find(rs.title->separator);
    if (at != std::string::npos) {
      head = std::string_view(stem).substr(0, at);
      const std::string_view raw =
          text::trim_white_space(std::string_view(stem).substr(at + rs.title->separator.size()));
      if (!raw.empty()) {
        title_text = apply_case(raw, rs.title->case_);
        if (*title_text != raw) add_note(notes, "title case");
      }
    }
  }

  std::string new_head;
  if (rs.fields.size() == 1 && rs.fields[0].kind.is<FieldKind::Text>()) {
    new_head = single_text_head(head, rs.fields[0], rs.separator);
    if (new_head.empty()) return NameVerdict::review(kNoUsableCharacters);
    if (new_head != head) add_note(notes, change_note(rs.fields[0], head, new_head));
  } else {
    HeadResult result = parts_to_head(head, c, notes);
    if (!result.ok) return NameVerdict::review(std::move(result.reason));
    new_head = std::move(result.head);
  }
  if (new_head.empty()) return NameVerdict::review(kNoUsableCharacters);

  std::string proposed = std::move(new_head);
  if (rs.title) {
    if (title_text) {
      proposed += rs.title->separator;
      proposed += *title_text;
    } else if (!rs.title->optional) {
      return NameVerdict::review("missing the title after '" + rs.title->separator + "'");
    }
  }
  if (new_ext) {
    proposed += '.';
    proposed += *new_ext;
  }

  if (proposed == name) return NameVerdict::compliant();
  if (notes.empty()) return NameVerdict::fix(std::move(proposed), "normalized to the standard");
  return NameVerdict::fix(std::move(proposed), "fixed: " + text::join(notes, ", "));
}

}  // namespace

std::string_view status_word(const NameVerdict& verdict) {
  switch (verdict.kind) {
    case NameVerdict::Kind::Fix:
      return "fix";
    case NameVerdict::Kind::Review:
      return "review";
    case NameVerdict::Kind::Compliant:
      break;
  }
  return "compliant";
}

SplitName split_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::optional<std::string> preview_cleaned_name(std::string_view name,
                                                const CompiledRuleset& compiled) {
  const SplitName split = split_extension(name);
  CleanedStem cleaned = run_cleanup(split.stem, compiled);
  if (cleaned.too_long || !cleaned.changed || has_path_separator(cleaned.stem)) return std::nullopt;
  if (split.extension) {
    cleaned.stem += '.';
    cleaned.stem += *split.extension;
  }
  return std::move(cleaned.stem);
}

namespace {

// `name` in its composed (NFC) form: the name itself when it is ASCII, which has one form
// only (most names are, and every name of a scan is asked this), else a composed copy
// written into `room`.
std::string_view composed_form(std::string_view name, std::string& room) {
  if (text::is_ascii(name)) return name;
  room = text::to_nfc(name);
  return room;
}

}  // namespace

NameVerdict evaluate_file_name(std::string_view file_name, const CompiledRuleset& compiled) {
  // Such a name cannot be shown or rebuilt faithfully as text, so it is never renamed.
  if (!text::is_valid_utf8(file_name)) {
    return NameVerdict::review("the name is not valid UTF-8 text");
  }
  // Judged in its composed form: a name saved on a Mac spells "\u00e7" as "c" + U+0327, and
  // an allowed value must never be called not allowed for how its letters are stored. A name
  // that complies once composed is left as it is (every program shows both forms alike, and a
  // rename for the storage alone would only break the references that name it); a proposal
  // keeps the name's own form.
  std::string room;
  const std::string_view composed = composed_form(file_name, room);
  NameVerdict verdict = evaluate_pipeline(composed, compiled);
  if (verdict.is_fix() && composed != file_name) {
    verdict.proposed = text::to_nfd(verdict.proposed);
    if (verdict.proposed == file_name) return NameVerdict::compliant();
  }
  if (!verdict.is_fix()) return verdict;
  // A proposal is renamed to as it stands: it must be a plain name of one folder entry.
  const std::string& proposed = verdict.proposed;
  if (has_path_separator(proposed) || text::has_control_or_invalid(proposed) || proposed == "." ||
      proposed == "..") {
    return NameVerdict::review(
        "the proposed name would hold a path separator or control character \xE2\x80\x94 rename "
        "the file by hand");
  }
  // A fix must be final: evaluated again, the proposal must comply, or every scan would
  // propose yet another name.
  std::string proposed_room;
  if (!evaluate_pipeline(composed_form(proposed, proposed_room), compiled).is_compliant()) {
    return NameVerdict::review(
        "the standard gives no stable name for this file \xE2\x80\x94 rename it by hand");
  }
  return verdict;
}

}  // namespace dravolint::rules
