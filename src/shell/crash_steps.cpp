// shell/crash_steps.cpp
//
// Crash capture and the crash-report upload are not part of this program yet: these calls
// mark their place in start-up and do nothing until the crash module provides them.
#include "shell/crash_steps.h"

#include <atomic>

namespace dravolint::shell {
namespace {
std::atomic<bool> g_crash_opt_in{false};
}  // namespace

void install_crash_capture(const std::string&) {}

void set_crash_opt_in(bool opted_in) {
  g_crash_opt_in.store(opted_in);
}

void start_crash_upload(const std::string&) {}

}  // namespace dravolint::shell
