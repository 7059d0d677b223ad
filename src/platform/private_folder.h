// platform/private_folder.h: a fresh folder of our own in the temporary folder.
//
// Made with mkdtemp (mode 0700, a name no one else can have chosen), so another user or
// process cannot plant a file or a link in it before we use it. It is removed with all it
// holds, however deep, when its owner goes, in every outcome; links inside are removed, never
// followed.
//   auto folder = platform::make_private_folder("dvl-xref-");
//   if (!folder.ok()) return folder.error();
//   std::string out = folder->path() + "/out.json";
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "result.h"

namespace dravolint::platform {

class PrivateFolder {
 public:
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  ~PrivateFolder();
  const std::string& path() const { return path_; }

 private:
  friend Result<PrivateFolder> make_private_folder(std::string_view prefix);
  explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// A new folder "{prefix}XXXXXX" in $TMPDIR (when set to an absolute path), else in /tmp.
Result<PrivateFolder> make_private_folder(std::string_view prefix);

}  // namespace dravolint::platform
