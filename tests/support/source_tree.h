// support/source_tree.h: the repository's own files, for the tests that read them (the module
// table, the command sources, committed fixtures, packaged configuration).
//
// The folder is DRAVOLINT_SOURCE_DIR when it is set (ctest sets it), else the checkout the
// tests were built from, so a test program run by hand reads the same files.
//   const std::string table = testing::read_source_file("cmake/modules.cmake");
#pragma once
#include <filesystem>
#include <string>

namespace dravolint::testing {

// The repository's top folder.
std::filesystem::path source_dir();

// `relative` (e.g. "src/app/commands") under the repository's top folder.
std::string source_path(const std::string& relative);

// The whole text of that file; the test fails, naming the path, when it cannot be read.
std::string read_source_file(const std::string& relative);

}  // namespace dravolint::testing
