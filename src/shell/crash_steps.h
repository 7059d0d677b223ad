// shell/crash_steps.h: the crash steps of start-up, kept as their own calls so that the
// start-up order reads as one list.
#pragma once
#include <string>

#include "app/app.h"

namespace dravolint::shell {

// Installs crash capture, remembering `crash_dir` ("crashes" in the data folder). Installed
// whether or not the user opted in: the hook itself checks the opt-in flag when it fires.
void install_crash_capture(const std::string& crash_dir);

// Sets the process-wide opt-in flag; the capture hook reads it on whatever thread fails.
void set_crash_opt_in(bool opted_in);

// Starts the upload of queued crash reports in the background and returns at once.
void start_crash_upload(app::App& app);

}  // namespace dravolint::shell
