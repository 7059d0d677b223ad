// app/args.h: reading one command's arguments out of its JSON argument object.
//
// Keys are matched exactly; keys nobody reads are ignored. Every refusal is already the
// page's text: "invalid args `{key}` for command `{command}`: {reason}". The plain readers'
// reasons follow the JSON reader's wording ("invalid type: integer `5`, expected a string").
//   Args args("rollback_batch", parsed);
//   auto id = args.whole_number("id");
//   if (!id.ok()) return id.error();
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "records/record_io.h"
#include "result.h"

namespace dravolint::app {

using Json = json::Value;

// What a request carried in place of its argument object.
struct ArgumentObject {
  // False when the request carried text that is not JSON at all: every argument read from
  // it is refused as a bytes payload, while commands without arguments still run.
  bool is_json = true;
  // True when the text is refused only for nesting deeper than the JSON reader allows.
  bool too_deep = false;
  Json value = Json::object();  // an object normally; any other JSON value holds no keys
};

// Reads `args_json` as the page's argument object. Empty text (or white space) is `{}`.
ArgumentObject parse_argument_object(std::string_view args_json);

// How a JSON value is named in a type refusal (the JSON reader's wording): "null", "boolean
// `true`", "integer `5`", "floating point `7.5`", "string \"7\"", "sequence", "map".
std::string describe_json_value(const Json& value);

class Args {
 public:
  Args(std::string_view command, const ArgumentObject& object);

  Result<std::string> text(std::string_view key) const;
  // A path the command reads or writes: a string that is absolute and holds no NUL
  // ("the path holds a NUL character", "the path is not absolute"). Refused whole, never
  // cut: the system would read a NUL as the end of the path and act on a shorter one.
  Result<std::string> path(std::string_view key) const;
  // Any other text that names a file or folder: refused only when it holds a NUL.
  Result<std::string> path_text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::int64_t> whole_number(std::string_view key) const;
  Result<std::optional<std::int64_t>> optional_whole_number(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;

  // A record, or a list of records, read by the record's own member table (records/); its
  // reader's refusal is the reason: "invalid type: null, expected struct Ruleset".
  //   auto ruleset = args.record<records::Ruleset>("ruleset");
  template <typename T>
  Result<T> record(std::string_view key) const {
    auto found = required(key);
    if (!found.ok()) return found.error();
    return read_record<T>(key, *found.value());
  }

  // Like record, but an absent or null key is the record's defaults (DupOptions: both
  // options off).
  template <typename T>
  Result<T> optional_record(std::string_view key) const {
    auto found = optional(key);
    if (!found.ok()) return found.error();
    if (found.value() == nullptr) return T{};
    return read_record<T>(key, *found.value());
  }

  // The page's refusal text for `key` with `reason`.
  Error refuse(std::string_view key, std::string_view reason) const;

 private:
  // The value under `key`, or the refusal for a bytes payload or a missing key.
  Result<const Json*> required(std::string_view key) const;
  // nullptr when the key is absent or null; a refusal only for a bytes payload.
  Result<const Json*> optional(std::string_view key) const;
  Error wrong_type(std::string_view key, const Json& found, std::string_view expected) const;
  template <typename T>
  Result<T> read_record(std::string_view key, const Json& value) const {
    auto read = records::from_json_value<T>(value);
    if (!read.ok()) return refuse(key, read.error().text);
    return read;
  }

  std::string command_;
  const ArgumentObject& object_;
};

}  // namespace dravolint::app
