// shell/automation.h: what the build made for the WebDriver tests (DRAVOLINT_AUTOMATION, which
// test.sh turns on) adds to the program. The definition lives with the test tools
// (tools/automation/), which add it to the program only in that build.
#pragma once
#include <memory>
#include <string>

#include "platform/opener.h"

namespace dravolint::shell {

// An opener that opens nothing and appends each request to `log_path` as one JSON line, so
// a test can check what a click would have opened; nothing outside the program starts.
std::unique_ptr<platform::Opener> make_automation_opener(const std::string& log_path);

}  // namespace dravolint::shell
