// json/fwd.h: the JSON types by name only, for headers that declare functions taking or
// returning them. Whoever calls such a function includes the full header it needs.
#pragma once
#include <nlohmann/json_fwd.hpp>

namespace dravolint::json {

using Value = nlohmann::ordered_json;
class TextReader;
class JsonWriter;

}  // namespace dravolint::json
