/*
 * Checks the names a move batch would write below its root. Each name below the root is tested
 * against the invalid-name and hidden-name rules. Folders a target would make are compared by
 * composed (NFC) text with folders on disk and with folders of targets accepted earlier. accept
 * must follow each accepted target so that later makes_twin_folder calls see its folders.
 */
#include "journal/target_names.h"

#include <vector>

#include "platform/path_text.h"
#include "platform/walk.h"
#include "text/unicode.h"

namespace dravolint::journal {
namespace {

// The names of `target` below `root`, outermost first, the file's name last.
std::vector<std::string_view> names_below(const std::string& target, const std::string& root) {
  std::vector<std::string_view> parts = platform::path_components(target);
  const std::size_t above = platform::path_components(root).size();
  // Drops as many leading components as root has: root /a with target /a/x/f.txt leaves x, f.txt.
  // A target with no more components than root leaves nothing to check.
  parts.erase(parts.begin(),
              parts.begin() + static_cast<std::ptrdiff_t>(std::min(above, parts.size())));
  return parts;
}

}  // namespace

bool TargetNames::holds_invalid_name(const std::string& target, const std::string& root) {
  for (std::string_view name : names_below(target, root)) {
    if (platform::is_invalid_new_name(name)) return true;
  }
  return false;
}

bool TargetNames::holds_hidden_name(const std::string& target, const std::string& root) {
  for (std::string_view name : names_below(target, root)) {
    if (platform::is_hidden_name(name)) return true;
  }
  return false;
}

bool TargetNames::makes_twin_folder(const std::string& target, const std::string& root) {
  const std::vector<std::string_view> names = names_below(target, root);
  std::string folder = root;
  // Stops before the last name, the file's own. Written as i + 1, the test also holds for an empty
  // list without underflow.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (on_disk_.spelt_otherwise(folder, names[i])) return true;
    folder = platform::join_path(folder, names[i]);
    // The same composed text under a different spelling marks a twin. An identical spelling is the
    // same folder.
    if (auto it = accepted_.find(text::to_nfc(folder));
        it != accepted_.end() && it->second != folder)
      return true;
  }
  return false;
}

void TargetNames::accept(const std::string& target, const std::string& root) {
  const std::vector<std::string_view> names = names_below(target, root);
  std::string folder = root;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    folder = platform::join_path(folder, names[i]);
    // emplace keeps the first spelling accepted for each composed path.
    accepted_.emplace(text::to_nfc(folder), folder);
  }
}

}  // namespace dravolint::journal
