// journal/target_names.h: the names a move batch writes below its root. Private to journal/.
//
// A move keeps a file's name but may make folders for it, named after parts of file names
// (a reorganisation) or after the file's own folders (an archive). Every name it would write
// below the root, folders and file alike, is held to the rule a rename's new name is held to
// (platform::is_invalid_new_name), and a folder it would make beside another that composes to
// the same text (a Mac shows "Cafe\u0301" and "Caf\u00e9" as one) is taken.
#pragma once
#include <map>
#include <string>

#include "platform/composed_names.h"

namespace dravolint::journal {

class TargetNames {
 public:
  // Folders on disk are looked at through `on_disk`, shared with the batch's other checks so
  // that each is listed once.
  explicit TargetNames(platform::ComposedNames& on_disk) : on_disk_(on_disk) {}

  // Whether a name below `root` in `target` (both lexically normalised, `target` inside
  // `root`) may not be written: the file's name or a folder's.
  static bool holds_invalid_name(const std::string& target, const std::string& root);

  // Whether a name below `root` in `target` (as for holds_invalid_name) is hidden: the file
  // would leave every walk (platform::is_hidden_name).
  static bool holds_hidden_name(const std::string& target, const std::string& root);

  // Whether a folder of `target` below `root` would stand beside its twin: it is not there
  // as spelt, and another name of its folder, or a folder of an accepted target, composes
  // to the same text. Each folder on disk is listed once for the batch.
  bool makes_twin_folder(const std::string& target, const std::string& root);

  // Remembers the folders of an accepted `target`, for the targets after it.
  void accept(const std::string& target, const std::string& root);

 private:
  platform::ComposedNames& on_disk_;
  std::map<std::string, std::string> accepted_;  // composed folder path -> as accepted
};

}  // namespace dravolint::journal
