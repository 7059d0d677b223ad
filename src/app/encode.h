// app/encode.h: results as the compact JSON text the page receives.
#pragma once
#include <string>

#include "app/args.h"

namespace dravolint::app {

// Compact JSON text; bytes that are not UTF-8 become U+FFFD rather than failing the answer.
inline std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline std::string json_null() {
  return "null";
}

}  // namespace dravolint::app
