// app/crash_reports.cpp
#include "app/crash_reports.h"

#include "app/app_state.h"
#include "app/data_paths.h"
#include "crash/capture.h"
#include "crash/upload.h"

namespace dravolint::app {

// Without a data folder there is no crash queue to read, so nothing is posted and the resolver's
// error is dropped.
void start_crash_upload(App& app) {
  auto folder = data_dir(app);
  if (!folder.ok()) return;
  App::State& state = app.state();
  // The crash folder path is copied into the task, but State is captured by reference, so the task
  // reads the App's live state when it runs.
  state.jobs.post([&state, crashes = *folder + "/crashes"] {
    try {
      crash::UploadSettings settings;
      settings.base_url = state.config.crash_endpoints.crash_report_base;
      settings.limits = state.config.crash_endpoints.upload_limits;
      settings.secrets = &state.secrets();
      // Both the opt-in and the App's stopping flag are read afresh at each check, not once when
      // the task is posted.
      settings.keep_going = [&state] { return crash::crash_opt_in() && !state.stopping.load(); };
      (void)crash::upload_pending_crashes(crash::CrashQueue(crashes), settings);
    } catch (...) {
      crash::note_caught_failure();  // the upload's own failure waits in the queue for the next run
    }
  });
}

}  // namespace dravolint::app
