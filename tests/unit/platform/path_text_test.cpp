// Paths as text: the folder part, the extension and the components, the helpers every module
// shares for these (CSV folder column, opener, stores, reference hosts).
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A path that is not valid UTF-8 travels as a text no file has and no other path shares;
// valid text, U+FFFD included, is itself.
TEST(PathText, APathThatIsNotValidTextTravelsAsOneNoFileHas) {
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(path_as_text("/j/a" + fffd + ".dwg"), "/j/a" + fffd + ".dwg");
  EXPECT_EQ(path_as_text("/j/plan.dwg"), "/j/plan.dwg");
  EXPECT_EQ(path_as_text("/j/a\xff.dwg"), "/j/a" + fffd + ".dwg" + '\0' + "2F6A2F61FF2E647767");
  EXPECT_EQ(path_as_text("/\xfe/a"), "/" + fffd + "/a" + '\0' + "2FFE2F61");
  const std::vector<std::string> texts = {
      path_as_text("/j/a\xff.dwg"), path_as_text("/j/a\xfe.dwg"), path_as_text("/j/a\xff\xfe.dwg"),
      path_as_text("/j/a" + fffd + ".dwg")};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i + 1; j < texts.size(); ++j) EXPECT_NE(texts[i], texts[j]) << i << j;
  }
  EXPECT_EQ(shown_part(texts[0]), "/j/a" + fffd + ".dwg");
  EXPECT_EQ(shown_part("/j/plan.dwg"), "/j/plan.dwg");
  EXPECT_FALSE(is_acceptable_path(texts[0]));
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

// Paths compared a component at a time say what their lists of components say, pair by pair;
// a climb is found wherever it stands, and nowhere a name merely holds two dots.
TEST(PathText, ComponentsComparedInPlaceAgreeWithTheirLists) {
  const std::vector<std::string_view> paths = {
      "",       "/",    "//",      "/.",      ".",       "a",   "a/",     "/a",     "/a/",
      "/a/.",   "/a/b", "/a//b",   "/a/./b/", "/a/b/..", "a/b", "/a/b/c", "/ab",    "/a/bc",
      "/a/b c", "/..",  "/a/../b", "/a/..b",  "/a/b..",  "..",  "./..",   "/a/...", "/a/b/.."};
  for (const std::string_view a : paths) {
    for (const std::string_view b : paths) {
      EXPECT_EQ(same_components(a, b), path_components(a) == path_components(b))
          << '"' << a << "\" \"" << b << '"';
    }
    const auto parts = path_components(a);
    EXPECT_EQ(has_climb(a), std::find(parts.begin(), parts.end(), "..") != parts.end()) << a;
  }
}

TEST(PathText, ParentFolderAsAViewIsTheParentFolder) {
  for (const std::string_view path :
       {"/a/b/c.dwg", "/a", "/", "c.dwg", "a/b", "/a//b", "", "/a/b/", "//", "//a"}) {
    const auto view = parent_folder_view(path);
    const auto copy = parent_folder(path);
    ASSERT_EQ(view.has_value(), copy.has_value()) << path;
    if (view) {
      EXPECT_EQ(*view, *copy) << path;
      // A view into the path itself: "/" included.
      EXPECT_EQ(view->data(), path.data()) << path;
    }
  }
}

// A path already in its lexical form comes back as it is without being rebuilt; every other
// spelling is rebuilt, and only those are.
TEST(PathText, LexicalFormOfAnAbsolutePath) {
  struct Case {
    const char* path;
    std::optional<std::string> lexical;
  };
  const Case cases[] = {
      {"/", "/"},
      {"/a/b c/plan.dwg", "/a/b c/plan.dwg"},
      {"/a/.b/..c/d.", "/a/.b/..c/d."},
      {"//", "/"},
      {"/a/", "/a"},
      {"/a//b", "/a/b"},
      {"/a/./b", "/a/b"},
      {"/.", "/"},
      {"/a/..", "/"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/..", "/a"},
      {"/..", std::nullopt},
      {"/a/../..", std::nullopt},
      {"a/b", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_lexically(c.path), c.lexical) << c.path;
    EXPECT_EQ(is_lexically_normal(c.path), c.lexical == std::string(c.path)) << c.path;
  }
}

}  // namespace
}  // namespace dravolint::platform
