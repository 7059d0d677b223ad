/*
 * Gives the refusal text for a chosen path that is not a folder, and nothing for a folder.
 */
#include "platform/folder_refusal.h"

#include "platform/fs.h"

namespace dravolint::platform {

std::optional<std::string> folder_refusal(const std::string& path, std::string_view shown) {
  if (is_folder(path)) return std::nullopt;
  // A dangling link fails both stat checks, so it reads as not found.
  return std::string(is_file(path) ? "Not a folder: " : "Folder not found: ") + std::string(shown);
}

}  // namespace dravolint::platform
