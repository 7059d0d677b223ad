// shell/dialog_options.cpp
#include "shell/dialog_options.h"

#include <nlohmann/json.hpp>

#include "json/writer.h"
#include "text/unicode.h"

namespace dravolint::shell {
namespace {

using Json = nlohmann::json;

Error bad(std::string_view what) {
  return Error{"invalid dialog options: " + std::string(what)};
}

}  // namespace

// The kind is checked before any JSON is read, so an unknown kind is refused even when the options
// are valid.
Result<DialogOptions> parse_dialog_options(std::string_view kind, std::string_view options_json) {
  DialogOptions out;
  if (kind == "save") {
    out.save = true;
  } else if (kind != "open") {
    return bad("unknown dialog " + std::string(kind));
  }
  // With exceptions turned off, text that fails to parse becomes a discarded value, which the
  // is_object check then refuses.
  const Json json = Json::parse(options_json, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return bad("not an object");
  // An absent or null member leaves the default in place and succeeds; only a present member of
  // the wrong type fails.
  auto read_bool = [&](const char* key, bool& target) -> bool {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    target = it->get<bool>();
    return true;
  };
  auto read_text = [&](const char* key, std::string& target) -> bool {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    target = it->get<std::string>();
    return true;
  };
  if (!read_bool("directory", out.directory)) return bad("directory");
  if (!read_bool("multiple", out.multiple)) return bad("multiple");
  if (!read_text("title", out.title)) return bad("title");
  if (!read_text("defaultPath", out.default_path)) return bad("defaultPath");
  // A save dialog never chooses a folder or several files, whatever the page sent.
  if (out.save) out.directory = out.multiple = false;
  auto filters = json.find("filters");
  if (filters != json.end() && !filters->is_null()) {
    if (!filters->is_array()) return bad("filters");
    for (const Json& f : *filters) {
      if (!f.is_object()) return bad("filters");
      DialogFilter filter;
      auto name = f.find("name");
      // Unlike the extensions, a missing or non-string name is not an error: the filter simply has
      // an empty name.
      if (name != f.end() && name->is_string()) filter.name = name->get<std::string>();
      auto exts = f.find("extensions");
      if (exts == f.end() || !exts->is_array()) return bad("filters");
      for (const Json& e : *exts) {
        if (!e.is_string()) return bad("filters");
        std::string ext = e.get<std::string>();
        // ".csv" becomes "csv"; a lone "." becomes empty and is dropped, so a filter can end up
        // with no extensions at all and is still added.
        if (ext.starts_with(".")) ext.erase(0, 1);
        if (!ext.empty()) filter.extensions.push_back(std::move(ext));
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

std::string extension_pattern(std::string_view extension) {
  // Only an extension that is exactly "*" stays a wildcard; an extension such as "tar*" has its
  // star escaped below.
  if (extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    // Only ASCII letters get both cases: "x_1" becomes "*.[xX]_1", and bytes outside ASCII are
    // copied unchanged.
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      const char l = text::ascii_lower_char(c);
      const char u = text::ascii_upper_char(c);
      out += '[';
      out += l;
      out += u;
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';  // a glob character in an extension is meant literally
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::string dialog_answer_json(const DialogOptions& options,
                               const std::vector<std::string>& chosen) {
  // An empty choice answers null even when `multiple` was asked for.
  if (chosen.empty()) return "null";
  std::string out;
  json::JsonWriter answer(out);
  // A single-choice answer is the first path only; any further paths are dropped.
  if (!options.multiple) {
    answer.string(chosen.front());
    return out;
  }
  answer.begin_array();
  for (const std::string& path : chosen) answer.string(path);
  answer.end_array();
  return out;
}

}  // namespace dravolint::shell
