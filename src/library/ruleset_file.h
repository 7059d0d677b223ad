// library/ruleset_file.h: standard files (.dvstd), the way a firm shares its standard.
//
// A standard file is indented JSON that carries the standard with plain-language notes
// beside its members, so it can be read and edited in any text editor and imported again:
//
//   {"_README": [...], "format": "dravolint.ruleset", "version": 1,
//    "exported_at": "...", "app_version": "...", "ruleset": {"name": ..., ...}}
//
// Every key that starts with "_" is a note and is ignored when the file is read. Built-in
// standards are neither exported nor imported: they ship with every installation.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/ruleset.h"
#include "result.h"

namespace dravolint::library {

// What import reads from a standard file; every other key is skipped.
struct RulesetEnvelope {
  std::string format;                      // the file marker, "dravolint.ruleset"
  std::uint32_t version = 0;               // the file format's version
  std::optional<std::string> exported_at;  // when the file was written
  std::optional<std::string> app_version;  // which program version wrote it
  records::Ruleset ruleset;

  bool operator==(const RulesetEnvelope&) const = default;
};

// Reads the envelope from the whole of `text`, with the reader's message and position.
Result<RulesetEnvelope> ruleset_envelope_from_json_text(std::string_view text);

// The text of a standard file for `ruleset`. "exported_at" and "app_version" are written
// only when given. Refuses a built-in standard.
Result<std::string> export_ruleset_file(const records::Ruleset& ruleset,
                                        std::optional<std::string> exported_at,
                                        std::optional<std::string> app_version);

// The standard in a standard file, checked: the marker, the version, not built-in, a name,
// compiles, and clean-up replacements that can put neither a path separator nor a control
// character into a name. The first failed check is the error.
Result<records::Ruleset> import_ruleset_file(std::string_view text);

}  // namespace dravolint::library
