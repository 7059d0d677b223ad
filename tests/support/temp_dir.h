// support/temp_dir.h: real temporary folders and file trees for tests.
#pragma once
#include <string>
#include <vector>

namespace dravolint::testing {

// A fresh folder made with mkdtemp under $TMPDIR (or /tmp); removed with everything
// in it by the destructor.
class TempDir {
 public:
  TempDir();
  // The same, made in `base` instead (e.g. a folder in memory, for a test whose many small
  // batches would otherwise wait on the disk's syncs).
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with `relative`.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Builds a tree under `root`: "x/" makes a folder, "x/a.dwg" a file holding its own
// relative path, "ln->x" a symbolic link named ln pointing at x. Parents are made.
void build_tree(const std::string& root, const std::vector<std::string>& entries);

// Writes `content` to `path`, making parent folders.
void write_file(const std::string& path, const std::string& content);

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

// Every entry under `root` as "relative/path" (folders end in "/", links as "name->target",
// files as "name:size"), sorted: compares whole trees before and after an operation.
std::vector<std::string> list_tree(const std::string& root);

}  // namespace dravolint::testing
