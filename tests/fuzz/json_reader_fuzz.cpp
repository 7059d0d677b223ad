// fuzz-module: records
// The JSON text reader on arbitrary bytes: it must never crash, hang or overflow the
// stack, and what it accepts must survive writing and reading back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/text_reader.h"
#include "json/value.h"
#include "records/layout.h"
#include "records/record_io.h"
#include "records/ruleset.h"

namespace {

using namespace dravolint;

void require(bool condition) {
  if (!condition) std::abort();
}

bool has_position(const Error& e) {
  return e.text.find(" at line ") != std::string::npos;
}

// A record read from text reads the same from its parsed value, and writes back to
// text that reads as the same record in both layouts.
template <typename T>
void check_record(std::string_view text, const Result<json::Value>& parsed) {
  auto from_text = records::from_json_text<T>(text);
  if (!from_text.ok()) {
    require(has_position(from_text.error()));
    return;
  }
  require(parsed.ok());
  auto from_value = records::from_json_value<T>(*parsed);
  require(from_value.ok());
  const std::string compact = records::to_compact_json(*from_text);
  require(records::to_compact_json(*from_value) == compact);
  for (const std::string& written : {compact, records::to_indented_json(*from_text)}) {
    auto again = records::from_json_text<T>(written);
    require(again.ok());
    require(records::to_compact_json(*again) == compact);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto parsed = json::parse_json_value(text);
  json::TextReader skipper(text);
  auto skipped = skipper.skip_value();
  if (skipped.ok()) skipped = skipper.finish();
  // Skipping and parsing check the same syntax.
  require(skipped.ok() == parsed.ok());
  if (!parsed.ok()) {
    require(has_position(parsed.error()));
    require(skipped.error().text == parsed.error().text);
  } else {
    // A parsed value writes back as text that parses to the same value.
    auto again = json::parse_json_value(records::to_compact_json(*parsed));
    require(again.ok() && *again == *parsed);
    auto indented = json::parse_json_value(records::to_indented_json(*parsed));
    require(indented.ok() && *indented == *parsed);
  }

  check_record<records::RulesetStore>(text, parsed);
  check_record<records::Ruleset>(text, parsed);
  check_record<records::LayoutStore>(text, parsed);
  check_record<records::FieldKind>(text, parsed);
  check_record<records::Case>(text, parsed);
  return 0;
}
