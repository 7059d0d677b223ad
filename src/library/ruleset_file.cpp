/*
 * Turns a custom standard into an annotated, indented JSON standard file, and reads such a file
 * back into a checked standard. The RecordDef specialization names the envelope's keys for the
 * record reader and writer. The ExportNotes specializations supply the underscore notes that
 * write_annotated places beside those members, and they leave out the ruleset's "source". Import
 * strips a byte-order mark and surrounding white space, reads the envelope, then runs its checks
 * in a fixed order and returns the first failure.
 */
#include "library/ruleset_file.h"

#include <array>

#include "json/writer.h"
#include "library/export_notes.h"
#include "library/field_description.h"
#include "records/record_io.h"
#include "rules/compile.h"
#include "text/unicode.h"

namespace dravolint::records {

// The envelope's keys in written order; the two optional ones may be missing from a file.
template <>
struct RecordDef<library::RulesetEnvelope> {
  static constexpr std::string_view name = "RulesetEnvelope";
  static constexpr auto members = std::tuple{
      required("format", &library::RulesetEnvelope::format),
      required("version", &library::RulesetEnvelope::version),
      optional("exported_at", &library::RulesetEnvelope::exported_at),
      optional("app_version", &library::RulesetEnvelope::app_version),
      required("ruleset", &library::RulesetEnvelope::ruleset),
  };
};

}  // namespace dravolint::records

namespace dravolint::library {

template <>
struct ExportNotes<RulesetEnvelope> {
  // The envelope is not consulted: every file gets the same lines, as a JSON array of strings.
  static std::optional<json::Value> readme(const RulesetEnvelope&) {
    return json::Value::array({
        "This is a Dravolint Standard file. It describes what a CORRECT filename looks like.",
        "You can edit it in any text editor (Notepad is fine), then Import it into Dravolint.",
        "Every key whose name starts with an underscore ( _ ) is a note for you and is ignored "
        "by Dravolint.",
        "A standard is simply: the PARTS of a filename, in order, joined by a SEPARATOR, then "
        "the extension.",
    });
  }
  // Keyed to "format", so the explanation sits at the top of the file.
  static constexpr std::array<Note<RulesetEnvelope>, 1> notes = {{
      {"format", "_README", {}, &readme},
  }};
  static constexpr std::array<std::string_view, 0> left_out = {};
};

template <>
struct ExportNotes<records::Ruleset> {
  // Fixed texts, each placed beside the member named first in its entry; the extensions note is
  // keyed to "lowercase_ext".
  static constexpr std::array<Note<records::Ruleset>, 6> notes = {{
      {"separator", "_separator_help",
       "The single character placed BETWEEN each part of the name."},
      {"fields", "_fields_help", "The parts of the name, IN ORDER. Each block below is one part."},
      {"lowercase_ext", "_extensions_help",
       "Which file types this standard checks, and how it treats their extensions."},
      {"apply_ext", "_apply_ext_help",
       "If non-empty, ONLY these file types are checked; everything else is left alone. Empty "
       "= check all."},
      {"ignore", "_ignore_help",
       "Files and folders matching these glob patterns are skipped entirely."},
      {"transforms", "_transforms_help",
       "Advanced: automatic text clean-ups applied before checking. Usually empty."},
  }};
  // Export refuses a built-in standard, so every exported one is custom, which is what
  // import takes a missing "source" to mean.
  static constexpr std::array<std::string_view, 1> left_out = {"source"};
};

namespace {

using records::Ruleset;

constexpr std::string_view kFormat = "dravolint.ruleset";
// Import accepts any version up to this one and refuses a larger one: a file saying 2 is refused,
// while one saying 1 or 0 reads.
constexpr std::uint32_t kVersion = 1;

// A byte-order mark is no JSON, but Windows editors write one when a file is saved as
// UTF-8, and the file's own notes say any editor will do.
std::string_view without_byte_order_mark(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // substr clamps to a shorter text, so an empty or one-byte text passes through unchanged.
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  return text;
}

}  // namespace

Result<RulesetEnvelope> ruleset_envelope_from_json_text(std::string_view text) {
  return records::from_json_text<RulesetEnvelope>(text);
}

Result<std::string> export_ruleset_file(const Ruleset& ruleset,
                                        std::optional<std::string> exported_at,
                                        std::optional<std::string> app_version) {
  // Checked before anything is built, so a preset produces no text at all.
  if (ruleset.source == records::RulesetSource::preset) {
    return Error{
        "Built-in standards can't be exported \u2014 they already ship with Dravolint on every "
        "machine. Duplicate it to a new name to make an editable, shareable copy first."};
  }
  // The title is a member like any other: without it a shared standard would send every
  // titled name to review on the colleague's machine.
  const RulesetEnvelope envelope{std::string(kFormat), kVersion, std::move(exported_at),
                                 std::move(app_version), ruleset};
  std::string text;
  json::JsonWriter w(text, json::JsonWriter::Style::indented);
  write_annotated(w, envelope);
  return text;
}

Result<Ruleset> import_ruleset_file(std::string_view text) {
  // The mark is cut first, so the trim then reaches any white space that followed it.
  const std::string_view trimmed = text::trim_white_space(without_byte_order_mark(text));
  auto envelope = ruleset_envelope_from_json_text(trimmed);
  if (!envelope.ok()) {
    return Error{"this doesn't look like a Dravolint standard file: " + envelope.error().text};
  }
  // Compared byte for byte: any other marker, including one differing only in case, is refused.
  if (envelope->format != kFormat) {
    return Error{"this file isn't a Dravolint standard (wrong format marker)."};
  }
  if (envelope->version > kVersion) {
    return Error{
        "this standard was made by a newer version of Dravolint \u2014 update Dravolint to "
        "import it."};
  }
  // A reference into the envelope, so the checks below see the parsed standard and the final move
  // takes it out without a copy.
  Ruleset& ruleset = envelope->ruleset;
  if (ruleset.source == records::RulesetSource::preset) {
    return Error{
        "this file contains a built-in standard \u2014 those already ship with Dravolint and "
        "can't be imported."};
  }
  // Saving refuses a blank name too; a blank one here would enter the library unnamed.
  if (text::trim_white_space(ruleset.name).empty()) return Error{"a standard name is required"};
  // The compiled form is discarded; only its error, in compile's own words, is kept.
  if (auto compiled = rules::compile_ruleset(ruleset); !compiled.ok()) return compiled.error();
  // The rule number shown is one-based, so the first transform is "cleanup rule 1".
  for (std::size_t i = 0; i < ruleset.transforms.size(); ++i) {
    const std::string& replace = ruleset.transforms[i].replace;
    const std::string number = std::to_string(i + 1);
    // A forward slash or a backslash anywhere in a replacement refuses the whole file.
    if (replace.find_first_of("/\\") != std::string::npos) {
      return Error{"cleanup rule " + number +
                   " would insert a path separator \u2014 refused for safety."};
    }
    // A control character in a proposed name cannot be typed, shown or searched for.
    if (text::has_control_or_invalid(replace)) {
      return Error{"cleanup rule " + number +
                   " would insert a control character \u2014 refused for safety."};
    }
  }
  return std::move(envelope.value().ruleset);
}

}  // namespace dravolint::library
