/*
 * Creates a new folder under $TMPDIR or /tmp with mkdtemp and removes it, with everything inside,
 * when its PrivateFolder is destroyed; a moved-from PrivateFolder has an empty path and removes
 * nothing.
 */
#include "platform/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/fs.h"

namespace dravolint::platform {

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  (void)remove_tree(path_);  // links go, never what they point at; a failure is ignored
}

Result<PrivateFolder> make_private_folder(std::string_view prefix) {
  const char* tmpdir = std::getenv("TMPDIR");
  // A relative or empty TMPDIR is ignored in favour of /tmp.
  std::string base = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/" + std::string(prefix) + "XXXXXX";
  // mkdtemp rewrites the six X's in place, so it needs a writable NUL-ended copy rather than the
  // string's own buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return os_error(errno);
  return PrivateFolder(std::string(buffer.data()));
}

}  // namespace dravolint::platform
