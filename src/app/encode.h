// app/encode.h: results as the compact JSON text the page receives.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/args.h"
#include "json/writer.h"
#include "platform/json_store.h"

namespace dravolint::app {

// Compact JSON text; bytes that are not UTF-8 become U+FFFD rather than failing the answer.
inline std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline std::string json_null() {
  return "null";
}

// A store's answer (a JSON object) told that its file could not be read and was set aside
// at `kept`: the member "set_aside" names the kept file and "set_aside_in" the folder it is
// in (the data folder), so the page can say where the user's records went; "left_out",
// when the file was read in part, names the
// records that could not be read (the others are in the answer). Without `kept` the answer
// is unchanged.
inline std::string with_set_aside(std::string answer, const std::optional<std::string>& kept,
                                  const std::vector<std::string>& left_out = {}) {
  if (!kept || answer.empty() || answer.back() != '}') return answer;
  const std::size_t slash = kept->rfind('/');
  answer.pop_back();
  if (answer.size() > 1) answer += ',';
  answer += "\"set_aside\":";
  json::append_escaped(answer, slash == std::string::npos ? *kept : kept->substr(slash + 1));
  if (slash != std::string::npos) {
    answer += ",\"set_aside_in\":";
    json::append_escaped(answer, slash == 0 ? std::string("/") : kept->substr(0, slash));
  }
  if (!left_out.empty()) {
    answer += ",\"left_out\":[";
    for (std::size_t i = 0; i < left_out.size(); ++i) {
      if (i > 0) answer += ',';
      json::append_escaped(answer, left_out[i]);
    }
    answer += ']';
  }
  answer += '}';
  return answer;
}

// A store's answer (a JSON object) that names, in "left_out", the records of its file that
// could not be read while the file stays in place for now (another writer held its lock); the
// others are in the answer. Without any, the answer is unchanged.
inline std::string with_left_out_in_place(std::string answer,
                                          const std::vector<std::string>& left_out) {
  if (left_out.empty() || answer.size() < 2 || answer.back() != '}') return answer;
  answer.pop_back();
  answer += ",\"left_out\":[";
  for (std::size_t i = 0; i < left_out.size(); ++i) {
    if (i > 0) answer += ',';
    json::append_escaped(answer, left_out[i]);
  }
  answer += "]}";
  return answer;
}

// A store's answer that names, once, the damaged file of the store at `store_path` that this
// process set aside and no answer has named yet (whichever read met the damage: this
// command's, the shell's at start-up, another command's), with the records it left out. The
// note is taken only for an answer that can carry it.
inline std::string with_set_aside_note(std::string answer, const std::string& store_path) {
  if (answer.size() < 2 || answer.front() != '{' || answer.back() != '}') return answer;
  auto note = platform::take_set_aside_notice(store_path);
  if (!note) return answer;
  return with_set_aside(std::move(answer), note->kept, note->left_out);
}

}  // namespace dravolint::app
