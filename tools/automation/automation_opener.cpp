// The desktop program's automation opener is the e2e bridge's recording opener, so both
// front ends write the same log for the tests to read.
#include "recording_opener.h"
#include "shell/automation.h"

namespace dravolint::shell {

std::unique_ptr<platform::Opener> make_automation_opener(const std::string& log_path) {
  return std::make_unique<e2e::RecordingOpener>(log_path);
}

}  // namespace dravolint::shell
