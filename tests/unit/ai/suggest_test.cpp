// The four suggestions against a mock provider speaking Ollama's wire format: what is
// refused before any request, what is sent, and how each reply is read and checked.
#include "ai/suggest.h"

#include <gtest/gtest.h>

#include "json/writer.h"
#include "rules/compile.h"
#include "support/mock_http.h"

namespace dravolint::ai {
namespace {

using testing::CannedReply;
using testing::MockHttpServer;

records::Ruleset ruleset_from(std::string_view text) {
  auto value = json::parse_json_value(text);
  EXPECT_TRUE(value.ok());
  auto ruleset = records::ruleset_from_ai_value(std::move(value.value()));
  EXPECT_TRUE(ruleset.ok()) << ruleset.error().text;
  return ruleset.value();
}

const char* kSimpleRuleset =
    R"({"name":"Simple","separator":"-","fields":[{"name":"Disc","kind":{"type":"enum","allowed":["A","S"]}},)"
    R"({"name":"Num","kind":{"type":"sequence","digits":3}}]})";

// An Ollama reply whose message content is `input` (JSON text).
std::string ollama_reply(std::string_view input) {
  std::string out = R"({"message":{"role":"assistant","content":)";
  json::append_escaped(out, input);
  out += R"(},"done":true})";
  return out;
}

std::string user_text_of(const testing::RecordedRequest& request) {
  auto body = json::parse_json_value(request.body);
  return body.value()["messages"][1]["content"].get<std::string>();
}

std::string system_text_of(const testing::RecordedRequest& request) {
  auto body = json::parse_json_value(request.body);
  return body.value()["messages"][0]["content"].get<std::string>();
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', start)) {
    lines.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

class Suggest : public ::testing::Test {
 protected:
  Suggest() : keys_(platform::make_memory_secret_store()) {}
  AiClient ollama() {
    return AiClient{AiConfig{"llama3.1", server_.url(), AiProvider::ollama}, *keys_};
  }
  // Anthropic with no key stored: any request would fail with the missing-key text.
  AiClient keyless() {
    return AiClient{AiConfig{"claude-haiku-4-5", server_.url(), AiProvider::anthropic}, *keys_};
  }
  MockHttpServer server_;
  std::unique_ptr<platform::SecretStore> keys_;
};

// ---- describing a standard -------------------------------------------------------

TEST(DescribeRuleset, TwoFieldsTheSecondOptional) {
  const records::Ruleset ruleset = ruleset_from(
      R"({"name":"Std","separator":"_","fields":[{"name":"Proj","kind":{"type":"text"}},)"
      R"({"name":"Rev","optional":true,"kind":{"type":"revision","prefix":"Rev","letters":false,"digits":2}}]})");
  EXPECT_EQ(describe_ruleset_for_prompt(ruleset),
            "Standard \"Std\", separator \"_\". Fields in order:\n"
            "  1. Proj — free text\n"
            "  2. Rev — revision \"Rev\" + 2-digit number (optional)\n");
}

TEST(DescribeRuleset, TitleThenExtensionsAndEveryKind) {
  const records::Ruleset ruleset = ruleset_from(
      R"({"name":"All","separator":"-","allowed_ext":["dwg","pdf"],"title":{"separator":"_","optional":true},"fields":[)"
      R"({"name":"L","kind":{"type":"literal","value":"P1"}},{"name":"E","kind":{"type":"enum","allowed":["A","B"]}},)"
      R"({"name":"S","kind":{"type":"sequence","digits":10}},{"name":"R","kind":{"type":"revision","prefix":"P","letters":true}},)"
      R"({"name":"X","kind":{"type":"regex","pattern":"[A-Z]{2}"}},{"name":"D","kind":{"type":"date","pattern":"YYYY-MM-DD"}}]})");
  EXPECT_EQ(describe_ruleset_for_prompt(ruleset),
            "Standard \"All\", separator \"-\". Fields in order:\n"
            "  1. L — fixed literal \"P1\"\n"
            "  2. E — one of [A, B]\n"
            "  3. S — number padded to 10 digits\n"
            "  4. R — revision \"P\" + a letter\n"
            "  5. X — matches regex /[A-Z]{2}/\n"
            "  6. D — date YYYY-MM-DD\n"
            "After the coded fields, an optional free-text title introduced by \"_\" (e.g. "
            "\"CODE_Floor plan\").\n"
            "Allowed extensions: dwg, pdf\n");
  records::Ruleset required = ruleset;
  required.title->optional = false;
  required.fields.clear();
  required.allowed_ext.clear();
  EXPECT_EQ(describe_ruleset_for_prompt(required),
            "Standard \"All\", separator \"-\". Fields in order:\n"
            "After the coded fields, a required free-text title introduced by \"_\" (e.g. "
            "\"CODE_Floor plan\").\n");
}

// ---- a file name ------------------------------------------------------------------

TEST_F(Suggest, NameRefusedBeforeAnyRequest) {
  const struct {
    std::string file_name;
    std::string ruleset;
    std::string expected;
  } kCases[] = {
      {" \t ", kSimpleRuleset, "No file name to suggest for."},
      {"a.dwg",
       R"({"name":"Bad","separator":"-","fields":[{"name":"X","kind":{"type":"regex","pattern":"("}}]})",
       ""},
  };
  for (const auto& c : kCases) {
    const records::Ruleset ruleset = ruleset_from(c.ruleset);
    auto got = suggest_name(keyless(), c.file_name, ruleset);
    ASSERT_FALSE(got.ok());
    if (!c.expected.empty())
      EXPECT_EQ(got.error().text, c.expected);
    else
      EXPECT_EQ(got.error().text, rules::compile_ruleset(ruleset).error().text);  // unchanged
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Suggest, NameSendsTheTrimmedNameAndTheStandard) {
  server_.reply_with(
      CannedReply(200, ollama_reply(R"({"name":"  A-001.dwg ","rationale":" Maps. "})")));
  const records::Ruleset ruleset = ruleset_from(kSimpleRuleset);
  auto got = suggest_name(ollama(), "  a 1.dwg  ", ruleset);
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(records::serialize_name_suggestion(got.value()),
            R"({"name":"A-001.dwg","compliant":true,"rationale":"Maps."})");
  const auto seen = server_.requests().at(0);
  EXPECT_EQ(system_text_of(seen), kNameSystemPrompt);
  EXPECT_EQ(user_text_of(seen), "Current file name: a 1.dwg\n\n" +
                                    describe_ruleset_for_prompt(ruleset) +
                                    "\n\nPropose one compliant name (keep the extension).");
}

struct NameReplyCase {
  std::string name;
  std::string input;     // the tool's input
  std::string expected;  // the serialised suggestion, or the error text
};

const NameReplyCase kNameReplies[] = {
    {"fix_verdict_not_compliant", R"({"name":"a-001.dwg"})",
     R"({"name":"a-001.dwg","compliant":false,"rationale":""})"},
    {"rationale_not_string", R"({"name":"S-002.dwg","rationale":7})",
     R"({"name":"S-002.dwg","compliant":true,"rationale":""})"},
    {"name_spaces_only", R"({"name":"   "})", "the AI didn't return a name"},
    {"name_number", R"({"name":12})", "the AI didn't return a name"},
    {"name_missing", R"({"rationale":"x"})", "the AI didn't return a name"},
    {"not_an_object", R"(["A-001.dwg"])", "the AI didn't return a name"},
    {"slash", R"({"name":"../A-001.dwg"})", "the AI didn't return a name"},
    {"backslash", R"({"name":"x\\A-001.dwg"})", "the AI didn't return a name"},
    {"dot", R"({"name":"."})", "the AI didn't return a name"},
    {"dot_dot", R"({"name":".."})", "the AI didn't return a name"},
    {"nul", R"({"name":"A-001\u0000.dwg"})", "the AI didn't return a name"},
    {"line_feed", R"({"name":"A-001\n.dwg"})", "the AI didn't return a name"},
};

class SuggestNameReply : public Suggest, public ::testing::WithParamInterface<NameReplyCase> {};

TEST_P(SuggestNameReply, IsReadAndJudgedByTheStandard) {
  server_.reply_with(CannedReply(200, ollama_reply(GetParam().input)));
  auto got = suggest_name(ollama(), "x.dwg", ruleset_from(kSimpleRuleset));
  EXPECT_EQ(got.ok() ? records::serialize_name_suggestion(got.value()) : got.error().text,
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ai, SuggestNameReply, ::testing::ValuesIn(kNameReplies),
                         [](const auto& info) { return info.param.name; });

// ---- a folder layout --------------------------------------------------------------

TEST(LayoutPrompt, FieldsParagraphWithAndWithoutNamedFields) {
  const records::Ruleset ruleset = ruleset_from(
      R"({"name":"S","separator":"-","fields":[{"name":" Discipline ","kind":{"type":"text"}},)"
      R"({"name":"","kind":{"type":"text"}},{"name":"Level","kind":{"type":"text"}}]})");
  EXPECT_EQ(named_fields(ruleset), (std::vector<std::string>{"Discipline", "Level"}));
  const auto lines = lines_of(layout_prompt_fields(named_fields(ruleset)));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(
      lines[7],
      "The active standard's named fields you may bucket by are: Discipline, Level. Use a field "
      "segment ONLY "
      "when its name matches one of these (case-insensitive); otherwise use a literal folder.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Segment kinds:");
  EXPECT_EQ(lines[5],
            "- ext: bucket into a subfolder named by the file extension (\"dwg\", \"pdf\", …).");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines_of(layout_prompt_fields({}))[7],
            "The active standard defines no named fields, so prefer literal folders and the "
            "extension; only use a "
            "field segment if the user explicitly names one.");
}

TEST_F(Suggest, LayoutBlankInstructionSendsNothing) {
  auto got = suggest_layout(keyless(), " \n ", ruleset_from(kSimpleRuleset));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text, "Describe how you want files foldered first.");
  EXPECT_TRUE(server_.requests().empty());
}

struct LayoutReplyCase {
  std::string name;
  std::string input;
  std::string expected;  // the layout's JSON, or the start of the error text
};

const LayoutReplyCase kLayoutReplies[] = {
    {"fallback_defaults",
     R"({"name":"By disc","segments":[{"type":"field","name":"Disc"},{"type":"ext"}]})",
     R"({"name":"By disc","segments":[{"type":"field","name":"Disc"},{"type":"ext"}],"fallback":"Unsorted"})"},
    {"unknown_segment_type", R"({"name":"Z","segments":[{"type":"zip"}]})",
     "the AI returned a layout Dravolint couldn't read: "},
    {"literal_without_value", R"({"name":"Z","segments":[{"type":"literal"}]})",
     "the AI returned a layout Dravolint couldn't read: "},
    {"no_segments", R"({"name":"Z","segments":[]})", "the AI's layout isn't valid: "},
    {"literal_dot_dot", R"({"name":"Z","segments":[{"type":"literal","value":".."}]})",
     "the AI's layout isn't valid: "},
};

class SuggestLayoutReply : public Suggest, public ::testing::WithParamInterface<LayoutReplyCase> {};

TEST_P(SuggestLayoutReply, IsReadAndValidated) {
  server_.reply_with(CannedReply(200, ollama_reply(GetParam().input)));
  auto got = suggest_layout(ollama(), "  by discipline  ", ruleset_from(kSimpleRuleset));
  if (got.ok()) {
    EXPECT_EQ(records::layout_to_json(got.value()), GetParam().expected);
  } else {
    EXPECT_EQ(got.error().text.rfind(GetParam().expected, 0), 0u) << got.error().text;
    EXPECT_GT(got.error().text.size(), GetParam().expected.size());
  }
  EXPECT_EQ(user_text_of(server_.requests().at(0)), "by discipline");
}

INSTANTIATE_TEST_SUITE_P(Ai, SuggestLayoutReply, ::testing::ValuesIn(kLayoutReplies),
                         [](const auto& info) { return info.param.name; });

// ---- a standard -------------------------------------------------------------------

TEST(RulesetPrompts, NameTheRegexSyntaxAndKeepTheirShape) {
  const auto ruleset_lines = lines_of(kRulesetSystemPrompt);
  ASSERT_EQ(ruleset_lines.size(), 12u);
  EXPECT_EQ(ruleset_lines[8],
            "- regex {pattern}: must match the regex (RE2 regex syntax; no lookahead/backrefs).");
  EXPECT_EQ(ruleset_lines[5], "- enum {allowed}: one of an allowed list of codes.");
  const auto memo_lines = lines_of(kMemoSystemPrompt);
  ASSERT_EQ(memo_lines.size(), 14u);
  EXPECT_EQ(memo_lines[10], ruleset_lines[8]);
  EXPECT_EQ(memo_lines[7],
            "- enum {allowed}: one of an allowed list of codes — POPULATE `allowed` from any "
            "discipline/type/role code "
            "table in the memo.");
  for (int empty : {1, 3, 12}) EXPECT_EQ(memo_lines[empty], "") << empty;
  for (int empty : {1, 10}) EXPECT_EQ(ruleset_lines[empty], "") << empty;
}

TEST_F(Suggest, RulesetBlankDescriptionSendsNothing) {
  auto got = suggest_ruleset(keyless(), "\t");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text, "Describe the naming standard you want first.");
  EXPECT_TRUE(server_.requests().empty());
}

struct RulesetReplyCase {
  std::string name;
  std::string input;
  std::string expected;  // the standard's JSON, or the start of the error text
};

const RulesetReplyCase kRulesetReplies[] = {
    {"source_defaults_to_custom",
     R"({"name":"N","separator":"-","fields":[{"name":"A","kind":{"type":"text"}}],"extra":1})",
     R"({"name":"N","source":"custom")"},
    {"source_preset_kept",
     R"({"name":"N","source":"preset","separator":"-","fields":[{"name":"A","kind":{"type":"text"}}]})",
     R"({"name":"N","source":"preset")"},
    {"no_separator", R"({"name":"N","fields":[]})",
     "the AI returned a ruleset Dravolint couldn't read: "},
    {"sequence_without_digits",
     R"({"name":"N","separator":"-","fields":[{"name":"A","kind":{"type":"sequence"}}]})",
     "the AI returned a ruleset Dravolint couldn't read: "},
    {"bad_regex",
     R"({"name":"N","separator":"-","fields":[{"name":"A","kind":{"type":"regex","pattern":"(a"}}]})",
     "the AI's ruleset isn't valid: "},
};

class SuggestRulesetReply : public Suggest,
                            public ::testing::WithParamInterface<RulesetReplyCase> {};

TEST_P(SuggestRulesetReply, IsReadAndCompiled) {
  server_.reply_with(CannedReply(200, ollama_reply(GetParam().input)));
  auto got = suggest_ruleset(ollama(), "  project then number  ");
  const std::string text = got.ok() ? records::ruleset_to_json(got.value()) : got.error().text;
  EXPECT_EQ(text.rfind(GetParam().expected, 0), 0u) << text;
  if (got.ok()) {
    EXPECT_EQ(text.find("extra"), std::string::npos);
  }
  const auto seen = server_.requests().at(0);
  EXPECT_EQ(user_text_of(seen), "project then number");
  EXPECT_EQ(system_text_of(seen), kRulesetSystemPrompt);
}

INSTANTIATE_TEST_SUITE_P(Ai, SuggestRulesetReply, ::testing::ValuesIn(kRulesetReplies),
                         [](const auto& info) { return info.param.name; });

// ---- the standards of a memo ------------------------------------------------------

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST_F(Suggest, MemoLengthIsCountedInCharacters) {
  server_.reply_with(CannedReply(
      200,
      ollama_reply(
          R"({"rulesets":[{"name":"N","separator":"-","fields":[{"name":"A","kind":{"type":"text"}}]}]})")));
  const struct {
    std::string memo;
    bool sent;
  } kCases[] = {
      {"  \n" + std::string(20000, 'm') + "\t ", true},
      {repeat("é", 20000), true},  // 40,000 bytes
      {repeat("—", 19999) + "x", true},
      {std::string(20001, 'm'), false},
      {repeat("é", 20001), false},
  };
  std::size_t expected_requests = 0;
  for (const auto& c : kCases) {
    auto got = suggest_rulesets_from_memo(ollama(), c.memo);
    if (c.sent) {
      ++expected_requests;
      EXPECT_TRUE(got.ok()) << got.error().text;
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(
          got.error().text,
          "That memo is longer than 20000 characters — paste just the naming-convention section.");
    }
    EXPECT_EQ(server_.requests().size(), expected_requests);
  }
  EXPECT_EQ(user_text_of(server_.requests().at(0)), std::string(20000, 'm'));
  EXPECT_EQ(system_text_of(server_.requests().at(0)), kMemoSystemPrompt);
}

TEST_F(Suggest, MemoBlankSendsNothing) {
  auto got = suggest_rulesets_from_memo(keyless(), " \r\n ");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text, "Paste your firm's naming-standard memo first.");
  EXPECT_TRUE(server_.requests().empty());
}

const char* kGood =
    R"({"name":"Drawings","separator":"-","fields":[{"name":"A","kind":{"type":"text"}}]})";

struct MemoCase {
  std::string name;
  std::string input;
  std::string expected;  // serialised MemoRulesets, or the error text
};

std::string input_of(const std::string& rulesets, const std::string& notes = "") {
  return R"({"rulesets":)" + rulesets + (notes.empty() ? "" : R"(,"notes":)" + notes) + "}";
}

const std::string kBadSeq =
    R"({"name":"Bad","separator":"-","fields":[{"name":"A","kind":{"type":"sequence"}}]})";
const std::string kBadRegex =
    R"({"name":"","separator":"-","fields":[{"name":"A","kind":{"type":"regex","pattern":"("}}]})";

std::string reason_of(const std::string& item) {
  auto value = json::parse_json_value(item);
  return parse_ai_ruleset(std::move(value.value())).error().text;
}

const MemoCase kMemoCases[] = {
    {"second_unnamed_is_draft_2",
     input_of(std::string("[") + kGood + R"(,{"separator":"-","fields":[]},)" + kGood + "]"),
     R"({"rulesets":[)" + records::ruleset_to_json(ruleset_from(kGood)) + "," +
         records::ruleset_to_json(ruleset_from(kGood)) +
         R"(],"notes":[],"skipped":[{"name":"Draft 2","reason":)" +
         [] {
           std::string s;
           json::append_escaped(s, reason_of(R"({"separator":"-","fields":[]})"));
           return s;
         }() +
         "}]}"},
    {"notes_trimmed_and_filtered",
     input_of(std::string("[") + kGood + "]", R"([" check A ","",3,"  "])"),
     R"({"rulesets":[)" + records::ruleset_to_json(ruleset_from(kGood)) +
         R"(],"notes":["check A"],"skipped":[]})"},
    {"notes_single_string_ignored", input_of(std::string("[") + kGood + "]", R"("one note")"),
     R"({"rulesets":[)" + records::ruleset_to_json(ruleset_from(kGood)) +
         R"(],"notes":[],"skipped":[]})"},
    {"empty_name_failing_keeps_empty_label", input_of("[" + kBadRegex + "," + kGood + "]"),
     R"({"rulesets":[)" + records::ruleset_to_json(ruleset_from(kGood)) +
         R"(],"notes":[],"skipped":[{"name":"","reason":)" +
         [] {
           std::string s;
           json::append_escaped(s, reason_of(kBadRegex));
           return s;
         }() +
         "}]}"},
    {"all_fail_gives_first_reason", input_of("[" + kBadSeq + "," + kBadRegex + "]", R"(["n"])"),
     reason_of(kBadSeq)},
    {"no_rulesets", R"({"notes":["x"]})",
     "The AI didn't return any rulesets — try pasting a more complete memo."},
    {"rulesets_not_array", R"({"rulesets":{}})",
     "The AI didn't return any rulesets — try pasting a more complete memo."},
    {"rulesets_empty", R"({"rulesets":[]})", "The AI found no naming conventions in that text."},
    {"input_not_object", R"([1])",
     "The AI didn't return any rulesets — try pasting a more complete memo."},
};

class SuggestMemoReply : public Suggest, public ::testing::WithParamInterface<MemoCase> {};

TEST_P(SuggestMemoReply, KeepsThePassingAndNamesTheSkipped) {
  server_.reply_with(CannedReply(200, ollama_reply(GetParam().input)));
  auto got = suggest_rulesets_from_memo(ollama(), "Our memo.");
  EXPECT_EQ(got.ok() ? records::serialize_memo_rulesets(got.value()) : got.error().text,
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ai, SuggestMemoReply, ::testing::ValuesIn(kMemoCases),
                         [](const auto& info) { return info.param.name; });

TEST(SkippedRuleset, SerialisesNameThenReason) {
  EXPECT_EQ(records::serialize_skipped_ruleset({"Draft 3", "why"}),
            R"({"name":"Draft 3","reason":"why"})");
}

}  // namespace
}  // namespace dravolint::ai
