// The system opener against a real desktop-entry handler: GIO finds the user's default
// handler from mimeapps.list, starts it with the address as one argument, and no shell ever
// sees the text.
#include "platform/opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "support/file_wait.h"
#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::read_file;
using dravolint::testing::TempDir;
using dravolint::testing::wait_for_file;
using dravolint::testing::write_file;

// Points GIO's handler lookup and the session bus at a private world, and puts the process's
// own environment back afterwards (other tests of this program use the bus). GIO reads its
// folders of handlers once per process, so the whole suite shares one world.
class OpenerWithFakeHandler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new TempDir();  // NOLINT: lives for the suite, freed in TearDownTestSuite
    const TempDir& dir_ = *world_;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                             "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    const std::string handler = dir_ / "bin/record-handler";
    // The handler writes each argument it received on a line of its own.
    write_file(handler, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                            (dir_ / "calls.txt") + "'; done\n");
    ::chmod(handler.c_str(), 0755);
    write_file(dir_ / "data/applications/dv-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + handler +
                   " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;text/html;"
                   "inode/directory;\n");
    write_file(dir_ / "config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=dv-recorder.desktop\n"
               "x-scheme-handler/mailto=dv-recorder.desktop\ntext/html=dv-recorder.desktop\n"
               "inode/directory=dv-recorder.desktop\n");
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    // The system's MIME database (to tell an .html file from a folder), but none of the
    // system's handlers: a test must never start a real browser.
    ::mkdir((dir_ / "sysdata").c_str(), 0755);
    ::symlink("/usr/share/mime", (dir_ / "sysdata/mime").c_str());
    ::setenv("XDG_DATA_DIRS", (dir_ / "sysdata").c_str(), 1);
    // No file manager answers here, so revealing falls back to opening the folder.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus")).c_str(), 1);
    ::unsetenv("DISPLAY");
  }

  static void TearDownTestSuite() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    delete world_;  // NOLINT
    world_ = nullptr;
  }

  void SetUp() override {
    calls_ = *world_ / "calls.txt";
    ::unlink(calls_.c_str());
  }

  // The handler runs on its own; wait for the lines it writes.
  std::string wait_for_calls(std::size_t lines) {
    return wait_for_file(
        calls_,
        [&](const std::string& text) {
          return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
        },
        std::chrono::seconds(20));
  }

  static inline TempDir* world_ = nullptr;
  static inline std::map<std::string, std::optional<std::string>> saved_;
  TempDir scratch_;  // this test's own files
  std::string calls_;
};

TEST_F(OpenerWithFakeHandler, OpensAnAddressAsOneArgumentWithoutAShell) {
  auto opener = make_system_opener();
  const std::string marker = scratch_ / "pwned";
  const std::string url = "https://example.com/a;touch%20" + marker + "$(touch " + marker + ")";
  auto opened = opener->open_url(url);
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  EXPECT_EQ(wait_for_calls(1), url + "\n");
  struct stat st {};
  EXPECT_NE(::stat(marker.c_str(), &st), 0) << "a shell ran the address";
}

TEST_F(OpenerWithFakeHandler, OpensAFileAndRevealsThroughItsFolderWithoutAFileManager) {
  write_file(scratch_ / "jobs/report one.html", "<p>x</p>");
  auto opener = make_system_opener();
  auto opened = opener->open_path(scratch_ / "jobs/report one.html");
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  // GIO hands a local file to the handler as its path, in one argument, blank included.
  EXPECT_EQ(wait_for_calls(1), scratch_ / "jobs/report one.html\n");

  auto revealed = opener->reveal_path(scratch_ / "jobs/report one.html");
  ASSERT_TRUE(revealed.ok()) << revealed.error().text;
  EXPECT_EQ(wait_for_calls(2), scratch_ / "jobs/report one.html\n" + scratch_ / "jobs\n");
}

TEST_F(OpenerWithFakeHandler, RefusesToRevealWhatIsGoneAndReportsAMissingHandler) {
  auto opener = make_system_opener();
  auto gone = opener->reveal_path(scratch_ / "gone.dwg");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().text, "that path no longer exists");

  // No handler is registered for http in this world: GIO's own text comes back, nothing runs.
  auto no_handler = opener->open_url("http://example.com/");
  ASSERT_FALSE(no_handler.ok());
  EXPECT_FALSE(no_handler.error().text.empty());
  EXPECT_EQ(read_file(calls_), "");
}

}  // namespace
}  // namespace dravolint::platform
