// Libraries opened on first use: a name found in the library or one it depends on, and a
// clear sentence, never a crash, when the library or a name is missing.
#include "platform/system_library.h"

#include <gtest/gtest.h>

#include <string>

namespace dravolint::platform {
namespace {

using Function = void (*)();

TEST(SystemLibrary, FindsNamesOrSaysWhatIsMissing) {
  struct Case {
    const char* soname;
    const char* name;
    std::string error;  // "" when the function is found
  };
  const Case cases[] = {
      {"libcurl.so.4", "curl_easy_init", ""},
      // GLib's own function, found through the library that depends on it.
      {"libsecret-1.so.0", "g_free", ""},
      {"libcurl.so.4", "curl_no_such_function",
       "libcurl.so.4 has no function curl_no_such_function: "},
      {"libdravolint-absent.so.1", "anything", "libdravolint-absent.so.1 could not be loaded: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.soname) + " " + c.name);
    SystemLibrary library(c.soname);
    Function function = nullptr;
    library.bind(function, c.name);
    if (c.error.empty()) {
      EXPECT_NE(function, nullptr);
      EXPECT_EQ(library.error(), "");
    } else {
      EXPECT_EQ(function, nullptr);
      EXPECT_EQ(library.error().substr(0, c.error.size()), c.error);
      EXPECT_GT(library.error().size(), c.error.size());  // the loader's own reason follows
    }
  }
}

TEST(SystemLibrary, KeepsTheFirstFailure) {
  SystemLibrary library("libcurl.so.4");
  Function first = nullptr;
  Function second = nullptr;
  library.bind(first, "curl_first_missing");
  library.bind(second, "curl_second_missing");
  EXPECT_NE(library.error().find("curl_first_missing"), std::string::npos);
  EXPECT_EQ(library.error().find("curl_second_missing"), std::string::npos);
}

}  // namespace
}  // namespace dravolint::platform
