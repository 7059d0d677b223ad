/*
 * Learns a draft naming standard from sample file names. learn_ruleset drops hidden names and
 * blank stems and picks the separator that the most stems share. It then decides how many columns
 * there are and how many are required, and gives each column a kind through learn_column's ordered
 * tests. When too few names share one shape, tidy_draft_ruleset returns a single lower-case text
 * field instead. Both paths count how many sample names the compiled draft accepts and write a
 * summary. infer_ruleset_from_names takes the names from typed entries, and infer_ruleset_worker
 * takes them from a folder.
 */
#include "infer/learn.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <set>

#include "infer/letter_survey.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "rules/evaluate.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::infer {
namespace {

using records::Case;
using records::FieldKind;

constexpr std::string_view kNotEnoughNames =
    "This folder doesn't have enough named files to learn a pattern from. Add more files, or "
    "build the standard by hand.";

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The non-empty pieces of `stem` cut at every `separator` byte; runs of the separator
// and separators at either end give no piece.
std::vector<std::string_view> cut(std::string_view stem, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // For example, cut("--a--b-", '-') gives "a" and "b", and an empty stem gives no piece. The loop
  // ends once start moves one past the end.
  while (start <= stem.size()) {
    std::size_t end = stem.find(separator, start);
    if (end == std::string_view::npos) end = stem.size();
    if (end > start) pieces.push_back(stem.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// The key reached by the most entries of an ordered count map; on a tie the larger key
// wins, because the map is walked upwards and an equal count replaces the one held.
std::uint64_t most_frequent(const std::map<std::uint64_t, std::uint64_t>& counts) {
  // An empty map gives key 0.
  std::uint64_t best_key = 0;
  std::uint64_t best_count = 0;
  for (const auto& [key, count] : counts) {
    if (count >= best_count) {
      best_key = key;
      best_count = count;
    }
  }
  return best_key;
}

struct SeparatorChoice {
  char separator = 0;
  std::uint64_t pieces = 0;  // the common piece count K
  std::uint64_t score = 0;   // stems with exactly K pieces
  // How many stems are cut into each piece count, with counts 0 and 1 included.
  std::map<std::uint64_t, std::uint64_t> histogram;
};

// Tries dash, underscore, space in that order; a later one wins only with a strictly
// greater score. nullopt when no stem has two or more pieces under any candidate.
std::optional<SeparatorChoice> choose_separator(const std::vector<std::string>& stems) {
  std::optional<SeparatorChoice> chosen;
  for (char candidate : {'-', '_', ' '}) {
    SeparatorChoice choice;
    choice.separator = candidate;
    for (const std::string& stem : stems) ++choice.histogram[cut(stem, candidate).size()];
    std::map<std::uint64_t, std::uint64_t> shapes;
    for (const auto& [count, stems_with] : choice.histogram) {
      // Only shapes of two or more pieces compete. histogram still keeps every count for the hist
      // lookups in learn_ruleset.
      if (count > 1) shapes[count] = stems_with;
    }
    if (shapes.empty()) continue;
    choice.pieces = most_frequent(shapes);
    choice.score = shapes[choice.pieces];
    // For example, the stems "a-b-c", "d-e-f" and "g_h" give dash K=3 with score 2 and underscore
    // K=2 with score 1, so dash wins. On a tie the earlier candidate is kept.
    if (!chosen || choice.score > chosen->score) chosen = std::move(choice);
  }
  return chosen;
}

// asis unless some value holds a letter and every letter is upper case (upper) or every
// letter is lower case (lower). A letter without case, such as an ideograph, gives asis.
Case column_case(const std::vector<std::string_view>& values) {
  LetterSurvey survey;
  for (std::string_view value : values) survey_letters(value, survey);
  if (!survey.any_letter) return Case::asis;
  if (survey.all_upper) return Case::upper;
  if (survey.all_lower) return Case::lower;
  return Case::asis;
}

std::string cased(std::string_view value, Case column) {
  if (column == Case::lower) return text::to_lower(value);
  if (column == Case::upper) return text::to_upper(value);
  return std::string(value);
}

bool is_date_value(std::string_view v) {
  // Only eight ASCII digits can qualify; they are read as a four-digit year, a two-digit month and
  // a two-digit day.
  if (v.size() != 8 || !std::all_of(v.begin(), v.end(), is_ascii_digit)) return false;
  auto number = [&](std::size_t at, std::size_t len) {
    int n = 0;
    for (std::size_t i = at; i < at + len; ++i) n = n * 10 + (v[i] - '0');
    return n;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  // The day is not tested against the month: the learner only recognises the shape.
  return year >= 1900 && year <= 2999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool all_digits(std::string_view v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), is_ascii_digit);
}

// A column's kind before it becomes a Field. base_name is the field name before numbering, and
// letter_case is handed to the Field.
struct LearnedColumn {
  std::string base_name;  // "Fixed", "Date", ...
  FieldKind kind;
  Case letter_case = Case::asis;
};

std::optional<LearnedColumn> try_revision(const std::vector<std::string_view>& values) {
  const std::uint64_t n = values.size();
  std::optional<std::string> prefix;
  std::uint64_t accepted = 0;
  std::map<std::uint64_t, std::uint64_t> digit_lengths;
  for (std::string_view value : values) {
    auto parts = split_letters_digits(value);
    // A value that is not letters followed by digits is passed over, but it still counts in n.
    if (!parts) continue;
    if (!prefix) {
      prefix = parts->first;
    } else if (text::ascii_lower(*prefix) != text::ascii_lower(parts->first)) {
      // A single value whose prefix differs after text::ascii_lower rules out a revision column,
      // however many others agree.
      return std::nullopt;
    }
    ++accepted;
    ++digit_lengths[parts->second.size()];
  }
  // At least 90% of all values must fit: with n=10, 8 accepted gives 80 < 90, so there is no
  // revision column.
  if (accepted == 0 || accepted * 10 < n * 9) return std::nullopt;
  return LearnedColumn{
      "Revision", FieldKind::Revision{*prefix, false, most_frequent(digit_lengths)}, Case::asis};
}

std::optional<LearnedColumn> try_code(const std::vector<std::string_view>& values, Case column) {
  const std::uint64_t n = values.size();
  for (std::string_view value : values) {
    // Every value must be at most six ASCII letters or digits; one value that is longer, or holds
    // any other character, rules out a code.
    if (value.size() > 6) return std::nullopt;
    for (char c : value) {
      if (!is_ascii_letter(c) && !is_ascii_digit(c)) return std::nullopt;
    }
  }
  std::vector<std::pair<std::string, std::string_view>> keyed;  // (lower-cased, as written)
  keyed.reserve(values.size());
  for (std::string_view value : values) keyed.emplace_back(text::ascii_lower(value), value);
  // Stable, so among forms equal but for case the one met first is kept.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> distinct;
  const std::string* last_key = nullptr;
  // After the sort, equal keys sit next to each other, so comparing with the previous key leaves
  // one entry per value ignoring case, in ascending key order.
  for (const auto& [key, written] : keyed) {
    if (last_key != nullptr && *last_key == key) continue;
    last_key = &key;
    distinct.push_back(cased(written, column));
  }
  const std::uint64_t count = distinct.size();
  // There may be at most 12 distinct values and no more than 80% of n: with n=10, 8 distinct
  // values pass (800 is not over 800) and 9 fail.
  if (count > 12 || count * 100 > n * 80) return std::nullopt;
  return LearnedColumn{"Code", FieldKind::Enum{std::move(distinct)}, column};
}

// The first test that passes decides the column's kind.
LearnedColumn learn_column(const std::vector<std::string_view>& values, bool required) {
  assert(!values.empty());
  const std::uint64_t n = values.size();
  const Case column = column_case(values);

  // Only a required column can be fixed, and every value must be byte-equal to the first; the
  // literal is written in the column's case.
  if (required && std::all_of(values.begin(), values.end(),
                              [&](std::string_view v) { return v == values.front(); })) {
    return {"Fixed", FieldKind::Literal{cased(values.front(), column)}, column};
  }

  const auto dates =
      static_cast<std::uint64_t>(std::count_if(values.begin(), values.end(), is_date_value));
  // Dates need 90% of the values, so 9 of 10 gives 90 >= 90; a date column gets Case::asis.
  if (dates * 10 >= n * 9) return {"Date", FieldKind::Date{"YYYYMMDD"}, Case::asis};

  std::map<std::uint64_t, std::uint64_t> number_lengths;
  std::uint64_t numbers = 0;
  for (std::string_view value : values) {
    if (!all_digits(value)) continue;
    ++numbers;
    ++number_lengths[value.size()];
  }
  // Numbers are tested after dates, so a column of mostly digits that is not 90% dates becomes a
  // sequence. Its width is the most common digit count, the larger on a tie.
  if (numbers * 10 >= n * 9) {
    return {"Number", FieldKind::Sequence{most_frequent(number_lengths)}, Case::asis};
  }

  if (auto revision = try_revision(values)) return std::move(*revision);
  if (auto code = try_code(values, column)) return std::move(*code);
  // A column that no test claims becomes free text in the column's case.
  return {"Text", FieldKind::Text{}, column};
}

records::Ruleset draft_ruleset(std::string_view label, std::string separator,
                               std::vector<records::Field> fields,
                               std::vector<std::string> allowed_ext) {
  records::Ruleset ruleset;
  // The label appears inside curly quotes in the ruleset name.
  ruleset.name = "Learned from \u201c" + std::string(label) + "\u201d";
  ruleset.source = records::RulesetSource::custom;
  ruleset.separator = std::move(separator);
  ruleset.fields = std::move(fields);
  // Every draft lowercases extensions and starts from the default ignore list.
  ruleset.lowercase_ext = true;
  ruleset.allowed_ext = std::move(allowed_ext);
  ruleset.ignore = rules::default_ignore_list();
  return ruleset;
}

std::string separator_description(char separator) {
  switch (separator) {
    case '-':
      return "a dash \u201c-\u201d";
    case '_':
      return "an underscore \u201c_\u201d";
    default:
      return "a space";
  }
}

std::string plural(std::uint64_t n) {
  return n == 1 ? "" : "s";
}

// Everything before the last "/" or "\" goes: a typed entry may carry its folder.
std::string_view after_last_slash(std::string_view entry) {
  const std::size_t slash = entry.find_last_of("/\\");
  return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

}  // namespace

std::optional<std::pair<std::string, std::string>> split_letters_digits(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_ascii_letter(text[i])) ++i;
  const std::size_t letters_end = i;
  while (i < text.size() && is_ascii_digit(text[i])) ++i;
  // Both runs must be non-empty and together cover the whole text: "rev12" gives ("rev", "12"),
  // while "v", "12" and "v1a" give nullopt.
  if (letters_end == 0 || i == letters_end || i != text.size()) return std::nullopt;
  return std::pair{std::string(text.substr(0, letters_end)), std::string(text.substr(letters_end))};
}

std::uint64_t count_matching_names(const records::Ruleset& ruleset,
                                   const std::vector<std::string>& names) {
  auto compiled = rules::compile_ruleset(ruleset);
  // A draft that does not compile matches nothing.
  if (!compiled.ok()) return 0;
  std::uint64_t matched = 0;
  for (const std::string& name : names) {
    // Any verdict other than review counts, so names the draft would fix are matched as well as
    // compliant ones.
    if (!rules::evaluate_file_name(name, compiled.value()).is_review()) ++matched;
  }
  return matched;
}

InferResult tidy_draft_ruleset(std::string_view label, const std::vector<std::string>& names,
                               std::vector<std::string> allowed_ext, std::uint64_t sampled) {
  records::Field name_field{"Name", FieldKind::Text{}, Case::lower, false};
  InferResult result;
  // This draft has a single lower-case Text field, with the dash as separator.
  result.ruleset = draft_ruleset(label, "-", {std::move(name_field)}, std::move(allowed_ext));
  result.sampled = sampled;
  // matched is counted over the names given here, while sampled comes from the caller.
  result.matched = count_matching_names(result.ruleset, names);
  result.summary = "These " + std::to_string(sampled) +
                   " file names don't share a clear delimited structure, so this draft just "
                   "tidies each name (lowercase, dashes, and a clean extension). Add fields to "
                   "describe your convention, or Save it as-is \u2014 nothing is renamed until "
                   "you scan and approve.";
  return result;
}

Result<InferResult> learn_ruleset(std::string_view label, const std::vector<std::string>& names) {
  std::vector<std::string> usable;
  std::vector<std::string> stems;
  std::set<std::string> extensions;  // ascending byte order
  for (const std::string& name : names) {
    // A skipped name counts toward neither n nor the extensions.
    if (platform::is_hidden_name(name)) continue;
    const rules::SplitName split = rules::split_extension(name);
    if (text::trim_white_space(split.stem).empty()) continue;
    stems.emplace_back(split.stem);
    // Extensions are lower-cased before they are collected, so "PDF" and "pdf" count once.
    if (split.extension) extensions.insert(text::to_lower(*split.extension));
    usable.push_back(name);
  }
  const std::uint64_t n = usable.size();
  // Fewer than three usable names is an error, which also keeps the percentage in the summary from
  // dividing by zero.
  if (n < 3) return Error{std::string(kNotEnoughNames)};

  std::vector<std::string> allowed_ext;
  // One to ten distinct extensions become the allowed list; none, or more than ten, leave it
  // empty.
  if (!extensions.empty() && extensions.size() <= 10) {
    allowed_ext.assign(extensions.begin(), extensions.end());
  }

  const std::optional<SeparatorChoice> choice = choose_separator(stems);
  // The common shape must cover 60% of the usable names: with n=10, a score of 5 gives 500 < 600,
  // so the tidy draft is returned.
  if (!choice || choice->score * 100 < n * 60) {
    return tidy_draft_ruleset(label, usable, std::move(allowed_ext), n);
  }

  const std::uint64_t k = choice->pieces;
  auto hist = [&](std::uint64_t pieces) -> std::uint64_t {
    auto it = choice->histogram.find(pieces);
    return it == choice->histogram.end() ? 0 : it->second;
  };
  // One extra column is added when at least 15% of names have one more piece: with n=20, K=3 and
  // three four-piece stems, 300 >= 300 gives 4 columns.
  const std::uint64_t columns = hist(k + 1) * 100 >= n * 15 ? k + 1 : k;
  // When K is above 2, the last of the K columns stops being required if 15% of names have one
  // piece fewer; with K=2 both columns always stay required.
  const std::uint64_t required = (k > 2 && hist(k - 1) * 100 >= n * 15) ? k - 1 : k;

  std::vector<std::vector<std::string_view>> rows;
  rows.reserve(stems.size());
  // Rows are cut again with the chosen separator; pieces past the column count take no part in
  // learning.
  for (const std::string& stem : stems) rows.push_back(cut(stem, choice->separator));

  std::vector<records::Field> fields;
  std::map<std::string, std::uint64_t> name_uses;
  for (std::uint64_t p = 1; p <= columns; ++p) {
    std::vector<std::string_view> values;
    for (const auto& row : rows) {
      // Column p learns only from rows long enough to have a p-th piece.
      if (row.size() >= p) values.push_back(row[p - 1]);
    }
    if (values.empty()) continue;
    const bool is_required = p <= required;
    LearnedColumn learned = learn_column(values, is_required);
    // A kind that repeats gets a numbered name: a second Text column is named "Text 2".
    const std::uint64_t use = ++name_uses[learned.base_name];
    std::string field_name =
        use == 1 ? learned.base_name : learned.base_name + " " + std::to_string(use);
    fields.push_back(records::Field{std::move(field_name), std::move(learned.kind),
                                    learned.letter_case, !is_required});
  }

  InferResult result;
  result.ruleset = draft_ruleset(label, std::string(1, choice->separator), std::move(fields),
                                 std::move(allowed_ext));
  result.sampled = n;
  result.matched = count_matching_names(result.ruleset, usable);
  const std::uint64_t field_count = result.ruleset.fields.size();
  result.summary = "Learned " + std::to_string(field_count) + " field" + plural(field_count) +
                   " from " + std::to_string(n) + " file" + plural(n) + ", using " +
                   separator_description(choice->separator) +
                   " between the parts. This draft already recognizes " +
                   std::to_string(result.matched) + " of them (" +
                   std::to_string(result.matched * 100 / n) +
                   "%). Review the fields below and Save \u2014 nothing is renamed until you "
                   "scan and approve.";
  return result;
}

Result<InferResult> infer_ruleset_from_names(const std::vector<std::string>& names) {
  std::vector<std::string> entries;
  for (const std::string& entry : names) {
    // The entry is trimmed, the folder before its last slash or backslash is dropped, and it is
    // trimmed again: " /x/ a.pdf " becomes "a.pdf". Entries left empty are dropped.
    std::string name(text::trim_white_space(after_last_slash(text::trim_white_space(entry))));
    if (!name.empty()) entries.push_back(std::move(name));
  }
  // Typed entries keep the order in which they were given.
  return learn_ruleset("your examples", entries);
}

Result<InferResult> infer_ruleset_worker(const std::string& folder, bool recursive,
                                         const rules::CompiledRuleset& ignore,
                                         std::string_view label) {
  if (!platform::is_folder(folder)) {
    return Error{"Not a folder: " + text::lossy_utf8(folder)};
  }
  const std::vector<std::string> paths =
      recursive ? platform::walk_files(folder, rules::ignore_filter(ignore))
                : platform::list_folder_files(folder, rules::ignore_filter(ignore));
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& path : paths) {
    std::string name(platform::last_component(path));
    // Names that are empty or not valid UTF-8 are left out of the sample.
    if (name.empty() || !text::is_valid_utf8(name)) continue;
    names.push_back(std::move(name));
  }
  // The system lists a folder in no fixed order, and the learner keeps the first form it
  // meets (a revision's prefix, a code's spelling): sorting makes the draft repeatable.
  std::sort(names.begin(), names.end());
  return learn_ruleset(label, names);
}

}  // namespace dravolint::infer
