// Paths as text: the folder part, the extension and the components, the helpers every module
// shares for these (CSV folder column, opener, stores, reference hosts).
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dravolint::platform {
namespace {

TEST(PathText, ParentFolder) {
  struct Case {
    const char* path;
    std::optional<std::string> parent;
  };
  const Case cases[] = {
      {"/a/b/c.dwg", "/a/b"}, {"/a", "/"},      {"/", std::nullopt}, {"c.dwg", std::nullopt},
      {"a/b", "a"},           {"/a//b", "/a/"}, {"", std::nullopt},  {"/a/b/", "/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(parent_folder(c.path), c.parent) << c.path;
  // With the trailing slashes gone first, a folder's parent is the folder above it.
  EXPECT_EQ(parent_folder(without_trailing_slashes("/a/b//")), std::optional<std::string>("/a"));
  EXPECT_EQ(without_trailing_slashes("//"), "/");
  EXPECT_EQ(without_trailing_slashes("/"), "/");
  EXPECT_EQ(without_trailing_slashes(""), "");
}

TEST(PathText, ExtensionOfTheLastComponent) {
  struct Case {
    const char* path;
    const char* extension;
  };
  const Case cases[] = {
      {"/j/plan.dxf", "dxf"}, {"/j/.dwg", ""},  {"/j/plan", ""},     {"/j.d/plan", ""},
      {"plan.tar.gz", "gz"},  {"/j/plan.", ""}, {"/j/a.PDF", "PDF"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(extension_of(c.path), c.extension) << c.path;
}

TEST(PathText, ComponentsSkipEmptyAndDotSteps) {
  using Parts = std::vector<std::string_view>;
  EXPECT_EQ(path_components("/a//./b/"), (Parts{"/", "a", "b"}));
  EXPECT_EQ(path_components("a/../b"), (Parts{"a", "..", "b"}));
  EXPECT_EQ(path_components("/"), (Parts{"/"}));
  EXPECT_EQ(path_components(""), Parts{});
  EXPECT_TRUE(same_components("/a//b/", "/a/./b"));
  EXPECT_FALSE(same_components("/a/b", "/a/B"));
}

}  // namespace
}  // namespace dravolint::platform
