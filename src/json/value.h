// json/value.h: parsed JSON values (command arguments, AI replies, exported files).
//
// Objects keep their members in the order read or added. Parse outside text with
// parse_json_value, never with nlohmann's own parser: ours refuses what the record
// readers refuse, with the same messages, and bounds the nesting so that neither
// parsing nor destroying a hostile value can exhaust the stack.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json/fwd.h"
#include "result.h"

namespace dravolint::json {

// Value, declared in json/fwd.h, is nlohmann::ordered_json.

// One whole JSON text -> its value, or the reader's message with its position.
Result<Value> parse_json_value(std::string_view text);

// The found-value text of a parsed value, for invalid-type and invalid-value messages.
std::string describe_value(const Value& value);

}  // namespace dravolint::json
