/*
 * Turns a folder path into the name shown for it, falling back to "this folder" when no readable
 * last level remains.
 */
#include "app/folder_label.h"

#include "platform/path_text.h"
#include "text/utf8.h"

namespace dravolint::app {

std::string folder_label(std::string_view path) {
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path == ".") return "this folder";
    // Strips one "/." level per pass, so "a/b/./." loops back twice and ends as "a/b", giving "b".
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  const std::string_view last = platform::last_component(path);
  if (last.empty() || last == ".." || !text::is_valid_utf8(last)) return "this folder";
  return std::string(last);
}

}  // namespace dravolint::app
