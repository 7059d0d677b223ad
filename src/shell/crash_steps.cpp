// shell/crash_steps.cpp
#include "shell/crash_steps.h"

#include "app/crash_reports.h"
#include "crash/capture.h"

namespace dravolint::shell {

// Each of these three functions forwards unchanged to the crash or app layer, so start-up can list
// its crash steps as plain shell calls.
void install_crash_capture(const std::string& crash_dir) {
  crash::install_crash_hook(crash_dir);
}

void set_crash_opt_in(bool opted_in) {
  crash::set_crash_opt_in(opted_in);
}

void start_crash_upload(app::App& app) {
  app::start_crash_upload(app);
}

}  // namespace dravolint::shell
