/*
 * Turns the page's argument text into an ArgumentObject and reads typed values from it for one
 * command. parse_argument_object decides once whether the text is JSON, not JSON, or too deeply
 * nested. Every Args reader then goes through required or optional, which refuse a non-JSON
 * payload before looking up the key. Each reader checks the JSON type before converting, and every
 * refusal is built by refuse, so the key and command name always lead the reason.
 */
#include "app/args.h"

#include <limits>
#include <utility>

#include "json/errors.h"
#include "json/text_reader.h"
#include "json/value.h"

namespace dravolint::app {
namespace {

// Whether brackets outside strings nest as deep as the JSON reader refuses.
bool nests_too_deeply(std::string_view text) {
  // A single pass that counts open brackets outside strings and stops at the first depth that
  // reaches the reader's limit.
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash skips the character after it, so an escaped quote inside a string does not end
      // the string and brackets after it are still ignored.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The depth is raised before the test, so the bracket that reaches json::kMaxDepth counts;
      // closing brackets past the start only push depth below zero, which delays reaching the
      // limit.
      if (++depth >= json::kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

ArgumentObject parse_argument_object(std::string_view args_json) {
  ArgumentObject object;
  // Text of only spaces, tabs, CR or LF keeps the defaults, is_json true and an empty object, so
  // every key reads as absent.
  if (args_json.find_first_not_of(" \t\r\n") == std::string_view::npos) return object;
  auto parsed = json::parse_json_value(args_json);
  // Any parse failure marks the text as not JSON; too_deep is set only when the bracket scan
  // reaches the limit, so every other failure keeps the bytes-payload refusal.
  if (!parsed.ok()) {
    object.is_json = false;
    object.too_deep = nests_too_deeply(args_json);
    return object;
  }
  object.value = std::move(parsed.value());
  return object;
}

std::string describe_json_value(const Json& value) {
  return json::describe_value(value);
}

Args::Args(std::string_view command, const ArgumentObject& object)
    : command_(command), object_(object) {}

Error Args::refuse(std::string_view key, std::string_view reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + command_ +
               "`: " + std::string(reason)};
}

Error Args::wrong_type(std::string_view key, const Json& found, std::string_view expected) const {
  return refuse(key, json::invalid_type(describe_json_value(found), expected));
}

Result<const Json*> Args::optional(std::string_view key) const {
  // Checked before is_json because too-deep text also has is_json false, and its own reason must
  // win.
  if (object_.too_deep) return refuse(key, "the arguments are nested too deeply");
  if (!object_.is_json) {
    return refuse(key, "command " + command_ + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
  }
  // A JSON value that is not an object, such as an array or a number, yields nullptr for every key
  // rather than a refusal.
  if (!object_.value.is_object()) return static_cast<const Json*>(nullptr);
  auto it = object_.value.find(key);
  // An explicit null counts as absent here, unlike in required.
  if (it == object_.value.end() || it->is_null()) return static_cast<const Json*>(nullptr);
  return &*it;
}

Result<const Json*> Args::required(std::string_view key) const {
  // Goes through optional so a non-JSON payload gets the same refusal text, the too-deep one
  // included.
  if (!object_.is_json) return optional(key);  // the bytes-payload refusal
  if (object_.value.is_object()) {
    auto it = object_.value.find(key);
    // A present null is returned here, so the caller's type check refuses it: text("x") on
    // {"x":null} answers "invalid type: null, expected a string".
    if (it != object_.value.end()) return &*it;
  }
  // Reached both for a missing key and for a value that is not an object.
  return refuse(key, "command " + command_ + " missing required key " + std::string(key));
}

Result<std::string> Args::text(std::string_view key) const {
  auto found = required(key);
  if (!found.ok()) return found.error();
  const Json& value = *found.value();
  if (!value.is_string()) return wrong_type(key, value, "a string");
  return value.get<std::string>();
}

Result<std::string> Args::path_text(std::string_view key) const {
  auto found = text(key);
  if (!found.ok()) return found;
  // A std::string can hold an embedded NUL even though a system path cannot.
  if (found->find('\0') != std::string::npos) {
    return refuse(key, "the path holds a NUL character");
  }
  return found;
}

Result<std::string> Args::path(std::string_view key) const {
  auto found = path_text(key);
  if (!found.ok()) return found;
  // An empty path is left to the command, which answers it as it always has.
  if (!found->empty() && found->front() != '/') return refuse(key, "the path is not absolute");
  return found;
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  auto found = optional(key);
  if (!found.ok()) return found.error();
  if (found.value() == nullptr) return std::optional<std::string>();
  const Json& value = *found.value();
  if (!value.is_string()) return wrong_type(key, value, "a string");
  return std::optional<std::string>(value.get<std::string>());
}

Result<bool> Args::boolean(std::string_view key) const {
  auto found = required(key);
  if (!found.ok()) return found.error();
  const Json& value = *found.value();
  if (!value.is_boolean()) return wrong_type(key, value, "a boolean");
  return value.get<bool>();
}

namespace {

// The signed 64-bit reading of an integer value; nullopt when it is above the range.
std::optional<std::int64_t> as_i64(const Json& value) {
  // Signed integers convert directly; otherwise the value is an unsigned integer, since every
  // caller checks is_number_integer first.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  const auto unsigned_value = value.get<std::uint64_t>();
  // Example: 9223372036854775808 (2^63) is above the int64 maximum and gives nullopt, while
  // 9223372036854775807 passes.
  if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(unsigned_value);
}

}  // namespace

Result<std::int64_t> Args::whole_number(std::string_view key) const {
  auto found = required(key);
  if (!found.ok()) return found.error();
  const Json& value = *found.value();
  // A float such as 7.5 is a type refusal; only integers above the int64 range reach the value
  // refusal below.
  if (!value.is_number_integer()) return wrong_type(key, value, "i64");
  auto number = as_i64(value);
  if (!number) {
    return refuse(key, json::invalid_value(describe_json_value(value), "i64"));
  }
  return *number;
}

Result<std::optional<std::int64_t>> Args::optional_whole_number(std::string_view key) const {
  auto found = optional(key);
  if (!found.ok()) return found.error();
  if (found.value() == nullptr) return std::optional<std::int64_t>();
  const Json& value = *found.value();
  if (!value.is_number_integer()) return wrong_type(key, value, "i64");
  auto number = as_i64(value);
  if (!number) {
    return refuse(key, json::invalid_value(describe_json_value(value), "i64"));
  }
  return std::optional<std::int64_t>(*number);
}

Result<std::vector<std::string>> Args::text_list(std::string_view key) const {
  auto found = required(key);
  if (!found.ok()) return found.error();
  const Json& value = *found.value();
  if (!value.is_array()) return wrong_type(key, value, "a sequence");
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const Json& element : value) {
    // The first non-string element refuses the whole list, and the refusal describes that element,
    // not the array.
    if (!element.is_string()) return wrong_type(key, element, "a string");
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace dravolint::app
