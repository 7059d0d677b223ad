/*
 * Turns user text into AI requests for a file name, a ruleset or the rulesets of a memo, and
 * checks each reply before it is returned. Each suggest function trims its input and rejects an
 * empty one without a request, sends one request_structured_output call with its own system prompt
 * and tool, then hands the tool input to a reader. A name must be usable as a file name and is
 * scored against the compiled ruleset, and every ruleset must read and compile. The prompt
 * builders put the ruleset, or its named fields, into the text the model sees.
 */
#include "ai/suggest.h"

#include <utility>

#include "ai/tools.h"
#include "rules/compile.h"
#include "rules/evaluate.h"
#include "text/join.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::ai {

namespace {

using json::Value;

// Null for a non-object or an absent key, so tool inputs of any shape can be probed.
const Value* member(const Value& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string trimmed(std::string_view text) {
  return std::string(text::trim_white_space(text));
}

// One phrase per field kind for the prompt: a Sequence with digits 3 reads "number padded to 3
// digits", and an Enum reads "one of [A, S, M]".
std::string kind_text(const records::FieldKind& kind) {
  using K = records::FieldKind;
  if (kind.is<K::Text>()) return "free text";
  if (const auto* literal = kind.get_if<K::Literal>())
    return "fixed literal \"" + literal->value + "\"";
  if (const auto* list = kind.get_if<K::Enum>())
    return "one of [" + text::join(list->allowed, ", ") + "]";
  if (const auto* sequence = kind.get_if<K::Sequence>()) {
    return "number padded to " + std::to_string(sequence->digits) + " digits";
  }
  if (const auto* revision = kind.get_if<K::Revision>()) {
    // With letters the digit count is left out: prefix "Rev" reads "revision "Rev" + a letter".
    if (revision->letters) return "revision \"" + revision->prefix + "\" + a letter";
    return "revision \"" + revision->prefix + "\" + " + std::to_string(revision->digits) +
           "-digit number";
  }
  if (const auto* regex = kind.get_if<K::Regex>()) return "matches regex /" + regex->pattern + "/";
  if (const auto* date = kind.get_if<K::Date>()) return "date " + date->pattern;
  // Any kind none of the checks above match is described as free text.
  return "free text";
}

// A name the page could apply as a rename: not a path, not a special folder name, and
// free of anything a file system or a later script would choke on.
bool is_usable_file_name(std::string_view name) {
  // Slashes of either kind are refused so a suggestion cannot name another folder. Length and
  // extension are not checked here.
  if (name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  return !text::has_control_or_invalid(name);
}

// Counts decoded units rather than bytes, so the memo limit is measured in characters.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += text::decode_at(text, pos).length;
  return count;
}

}  // namespace

// ---- a file name ------------------------------------------------------------------

const std::string_view kNameSystemPrompt =
    "You rename CAD files to fit a naming standard inside Dravolint. You are given ONE current "
    "file "
    "name and the standard's field layout. Propose a single best compliant file name (keep the "
    "original extension). Preserve any real meaning in the original name (project codes, sheet "
    "numbers, dates) \u2014 never invent identifiers you can't infer. Call emit_name exactly once. "
    "You only ever see the file NAME, never its contents.";

// Example field line: "  1. Discipline — one of [A, S] (optional)", numbered from one in ruleset
// order.
std::string describe_ruleset_for_prompt(const records::Ruleset& ruleset) {
  std::string out = "Standard \"" + ruleset.name + "\", separator \"" + ruleset.separator +
                    "\". Fields in order:\n";
  for (std::size_t i = 0; i < ruleset.fields.size(); ++i) {
    const records::Field& field = ruleset.fields[i];
    out += "  " + std::to_string(i + 1) + ". " + field.name + " \u2014 " + kind_text(field.kind) +
           (field.optional ? " (optional)" : "") + "\n";
  }
  if (ruleset.title) {
    const records::Title& title = *ruleset.title;
    // A required title with separator "_" reads: After the coded fields, a required free-text
    // title introduced by "_" (e.g. "CODE_Floor plan"). The optional form turns "a" into "an
    // optional".
    out += std::string("After the coded fields, a") +
           (title.optional ? "n optional" : " required") + " free-text title introduced by \"" +
           title.separator + "\" (e.g. \"CODE" + title.separator + "Floor plan\").\n";
  }
  // The extensions line is left out when the list is empty.
  if (!ruleset.allowed_ext.empty())
    out += "Allowed extensions: " + text::join(ruleset.allowed_ext, ", ") + "\n";
  return out;
}

std::string name_user_text(std::string_view trimmed_file_name, const records::Ruleset& ruleset) {
  return "Current file name: " + std::string(trimmed_file_name) + "\n\n" +
         describe_ruleset_for_prompt(ruleset) +
         "\n\nPropose one compliant name (keep the extension).";
}

// Fails before any request on a blank name or a ruleset that does not compile. A usable name is
// returned even when it breaks the standard, with compliant set to false.
Result<records::NameSuggestion> suggest_name(const AiClient& client, std::string_view file_name,
                                             const records::Ruleset& ruleset) {
  const std::string name = trimmed(file_name);
  if (name.empty()) return Error{"No file name to suggest for."};
  // Compiled first so a bad ruleset costs no request; the compiled form is also what the
  // suggestion is scored against.
  auto compiled = rules::compile_ruleset(ruleset);
  if (!compiled.ok()) return compiled.error();
  auto input = request_structured_output(client, kNameSystemPrompt, name_user_text(name, ruleset),
                                         emit_name_tool());
  if (!input.ok()) return input.error();
  const Value* proposed = member(input.value(), "name");
  // A missing, non-string or blank "name" becomes empty, and the check below treats that the same
  // as an unusable name.
  std::string suggested = proposed && proposed->is_string()
                              ? trimmed(proposed->get_ref<const std::string&>())
                              : std::string();
  if (suggested.empty() || !is_usable_file_name(suggested)) {
    return Error{"the AI didn't return a name"};
  }
  const Value* rationale = member(input.value(), "rationale");
  records::NameSuggestion result;
  // Compliant only when the verdict is Compliant; any other verdict kind gives false.
  result.compliant = rules::evaluate_file_name(suggested, compiled.value()).kind ==
                     rules::NameVerdict::Kind::Compliant;
  result.name = std::move(suggested);
  // The rationale is optional: missing or non-string gives an empty string, not an error.
  result.rationale =
      rationale && rationale->is_string() ? trimmed(rationale->get_ref<const std::string&>()) : "";
  return result;
}

// ---- a folder layout --------------------------------------------------------------

std::vector<std::string> named_fields(const records::Ruleset& ruleset) {
  // Trimmed names in ruleset order, blank ones dropped, so the layout prompt never lists an empty
  // field.
  std::vector<std::string> names;
  for (const records::Field& field : ruleset.fields) {
    std::string name = trimmed(field.name);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::string layout_prompt_fields(const std::vector<std::string>& fields) {
  // With no named fields the prompt steers the model to literal folders; otherwise it lists the
  // names the model may use as field segments.
  const std::string paragraph =
      fields.empty()
          ? std::string(
                "The active standard defines no named fields, so prefer literal folders and "
                "the extension; only use a field segment if the user explicitly names one.")
          : "The active standard's named fields you may bucket by are: " +
                text::join(fields, ", ") +
                ". Use a field segment ONLY when its name matches one of these (case-insensitive); "
                "otherwise use a literal folder.";
  return "You are the folder-layout designer inside Dravolint, a CAD-file organizer. Translate the "
         "user's plain-English description of how files should be foldered into a structured "
         "layout "
         "by calling the emit_layout tool. A layout is an ordered list of folder SEGMENTS "
         "(outermost "
         "first); a file ends up at root / segment1 / segment2 / \u2026 / its-own-name.\n"
         "\n"
         "Segment kinds:\n"
         "- literal {value}: a fixed folder name, e.g. \"Drawings\" or \"Submittals\".\n"
         "- field {name}: bucket into a subfolder named by the value of a named standard field, "
         "e.g. "
         "field \"Discipline\" puts an Architectural file under an \"A\" folder.\n"
         "- ext: bucket into a subfolder named by the file extension (\"dwg\", \"pdf\", \u2026).\n"
         "\n" +
         paragraph +
         "\n"
         "\n"
         "IMPORTANT: a layout applies the SAME segments to EVERY file \u2014 it cannot route "
         "different "
         "file types to different folders (e.g. \"PDFs into /Submittals but DWGs into /Drawings\" "
         "is "
         "NOT expressible; the closest is a single 'ext' segment that makes a folder per "
         "extension). "
         "If the user asks for that, produce the best uniform layout you can and keep it simple. "
         "Set "
         "a sensible fallback folder (default \"Unsorted\"). Always call emit_layout exactly once.";
}

// ---- a standard -------------------------------------------------------------------

#define DRAVOLINT_FIELD_KINDS_HEAD               \
  "Field kinds:\n"                               \
  "- text: free text (slugified, then cased).\n" \
  "- literal {value}: a fixed token that must equal value.\n"
// Shared by the ruleset and memo prompts; each puts its own enum line between HEAD and TAIL, and
// both macros are undefined once the memo prompt is built.
#define DRAVOLINT_FIELD_KINDS_TAIL                                                              \
  "- sequence {digits}: a zero-padded number, e.g. digits=3 -> 001.\n"                          \
  "- revision {prefix, letters, digits}: a revision token like RevA (letters=true) or Rev01.\n" \
  "- regex {pattern}: must match the regex (RE2 regex syntax; no lookahead/backrefs).\n"        \
  "- date {pattern}: a date using tokens YYYY YY MM MMM DD with literal separators, e.g. "      \
  "YYYY-MM-DD.\n"

// Built at compile time by joining adjacent literals with the two field-kind macros.
const std::string_view kRulesetSystemPrompt =
    "You are the rule designer inside Dravolint, a CAD-file naming-convention auditor. Translate "
    "the "
    "user's plain-English description of a file-naming standard into a structured ruleset by "
    "calling "
    "the emit_ruleset tool. A ruleset is an ordered list of positional FIELDS that make up the "
    "file "
    "name STEM (never include the extension as a field), joined by a separator.\n"
    "\n" DRAVOLINT_FIELD_KINDS_HEAD
    "- enum {allowed}: one of an allowed list of codes.\n" DRAVOLINT_FIELD_KINDS_TAIL
    "\n"
    "Use case one of asis/lower/upper/title. Set optional=true only on trailing fields that may be "
    "absent. Prefer enum/literal for fixed project codes, discipline codes, sheet types. If the "
    "name "
    "ends in a FREE-TEXT description/title after the coded fields (often introduced by a different "
    "separator, e.g. `PROJ-A-101_Floor plan`), model that with the `title` object (its own "
    "separator, usually case 'asis') instead of a trailing text field \u2014 a free-text title can "
    "contain spaces a positional field can't. Keep it as simple as the description requires. "
    "Always "
    "call emit_ruleset once.";

// Shared by the single-ruleset and memo paths. The compiled ruleset serves only as a check and is
// dropped; the caller gets the ruleset as read.
Result<records::Ruleset> parse_ai_ruleset(Value input) {
  auto ruleset = records::ruleset_from_ai_value(std::move(input));
  if (!ruleset.ok()) {
    return Error{"the AI returned a ruleset Dravolint couldn't read: " + ruleset.error().text};
  }
  auto compiled = rules::compile_ruleset(ruleset.value());
  if (!compiled.ok()) return Error{"the AI's ruleset isn't valid: " + compiled.error().text};
  return std::move(ruleset.value());
}

Result<records::Ruleset> suggest_ruleset(const AiClient& client, std::string_view instruction) {
  const std::string wanted = trimmed(instruction);
  if (wanted.empty()) return Error{"Describe the naming standard you want first."};
  // The user's trimmed description is sent as the whole user text, with no ruleset context.
  auto input = request_structured_output(client, kRulesetSystemPrompt, wanted, emit_ruleset_tool());
  if (!input.ok()) return input.error();
  return parse_ai_ruleset(std::move(input.value()));
}

// ---- the standards of a memo ------------------------------------------------------

const std::string_view kMemoSystemPrompt =
    "You are the rule designer inside Dravolint, a CAD-file naming-convention auditor. You are "
    "reading a firm's file-naming STANDARD MEMO (prose, plus code tables and examples). Extract "
    "EACH "
    "distinct naming convention it defines \u2014 a real memo often specifies a different pattern "
    "per file type or discipline (drawings vs. specifications vs. models) \u2014 and return one "
    "ruleset per convention by calling the emit_rulesets tool exactly once.\n"
    "\n"
    "Each ruleset is an ordered list of positional FIELDS that make up the file name STEM (never "
    "include the extension as a field), joined by a separator.\n"
    "\n" DRAVOLINT_FIELD_KINDS_HEAD
    "- enum {allowed}: one of an allowed list of codes \u2014 POPULATE `allowed` from any "
    "discipline/type/role code table in the memo.\n" DRAVOLINT_FIELD_KINDS_TAIL
    "\n"
    "Use case one of asis/lower/upper/title. Set optional=true only on trailing fields that may be "
    "absent. Many firm standards (especially ISO 19650 / BS EN ISO 19650) end each name with a "
    "FREE-TEXT title/description after the coded fields, introduced by its own separator (e.g. "
    "`8068-PD-XX-GF-DR-E-10111_Lighting layout`) \u2014 model that with the `title` object (its "
    "own "
    "separator, usually case 'asis'), NOT a trailing text field, since a free-text title has "
    "spaces. "
    "When the memo is ambiguous or silent, make the safest reasonable choice AND record it in "
    "`notes` \u2014 never invent project-specific identifiers or codes the memo doesn't give. "
    "Prefer "
    "fewer, correct rulesets over speculative ones. Give each ruleset a clear name (e.g. the file "
    "type it governs). Always call emit_rulesets exactly once.";

#undef DRAVOLINT_FIELD_KINDS_HEAD
#undef DRAVOLINT_FIELD_KINDS_TAIL

// Notes are gathered before the rulesets so they survive even when every ruleset fails; non-string
// and blank notes are dropped.
Result<records::MemoRulesets> collect_memo_rulesets(Value input) {
  records::MemoRulesets result;
  if (const Value* notes = member(input, "notes"); notes != nullptr && notes->is_array()) {
    for (const Value& note : *notes) {
      if (!note.is_string()) continue;
      std::string text = trimmed(note.get_ref<const std::string&>());
      if (!text.empty()) result.notes.push_back(std::move(text));
    }
  }
  // contains is checked first so the non-const operator[] never adds a "rulesets" member.
  Value* items = input.is_object() && input.contains("rulesets") ? &input["rulesets"] : nullptr;
  if (items == nullptr || !items->is_array()) {
    return Error{"The AI didn't return any rulesets \u2014 try pasting a more complete memo."};
  }
  // An empty array gets its own message, apart from a missing or non-array one.
  if (items->empty()) return Error{"The AI found no naming conventions in that text."};
  std::optional<std::string> first_failure;
  std::size_t position = 0;
  for (Value& item : *items) {
    ++position;
    const Value* name = member(item, "name");
    // The label is read before the item is moved into parse_ai_ruleset; an unnamed second item is
    // labelled "Draft 2".
    std::string label = name != nullptr && name->is_string() ? name->get<std::string>()
                                                             : "Draft " + std::to_string(position);
    auto ruleset = parse_ai_ruleset(std::move(item));
    if (ruleset.ok()) {
      result.rulesets.push_back(std::move(ruleset.value()));
      continue;
    }
    // Of three items where only the second fails, two rulesets are returned and "Draft 2" or its
    // name lands in skipped with its error.
    if (!first_failure) first_failure = ruleset.error().text;
    result.skipped.push_back({std::move(label), ruleset.error().text});
  }
  // When no item survives, the first item's error is the one returned; first_failure is always set
  // here, since the array is non-empty and every item failed.
  if (result.rulesets.empty()) return Error{*first_failure};
  return result;
}

Result<records::MemoRulesets> suggest_rulesets_from_memo(const AiClient& client,
                                                         std::string_view memo) {
  const std::string text = trimmed(memo);
  if (text.empty()) return Error{"Paste your firm's naming-standard memo first."};
  // The limit is checked on the trimmed text and in characters, before anything is sent.
  if (scalar_count(text) > kMaxMemoChars) {
    return Error{"That memo is longer than " + std::to_string(kMaxMemoChars) +
                 " characters \u2014 paste just the naming-convention section."};
  }
  auto input = request_structured_output(client, kMemoSystemPrompt, text, emit_rulesets_tool());
  if (!input.ok()) return input.error();
  return collect_memo_rulesets(std::move(input.value()));
}

}  // namespace dravolint::ai
