#include "support/source_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dravolint::testing {

std::filesystem::path source_dir() {
  const char* dir = std::getenv("DRAVOLINT_SOURCE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : DRAVOLINT_BUILT_FROM;
}

std::string source_path(const std::string& relative) {
  return (source_dir() / relative).string();
}

std::string read_source_file(const std::string& relative) {
  const std::string path = source_path(relative);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "couldn't read " << path;
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace dravolint::testing
