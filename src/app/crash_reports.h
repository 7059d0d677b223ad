// app/crash_reports.h: starting the upload of queued crash reports for an App.
#pragma once
#include "app/app.h"

namespace dravolint::app {

// Posts one upload of the queue in the App's crash folder ("crashes" in its data folder) to
// the job pool and returns at once; nobody waits for it or hears how it went. The upload
// sends nothing unless the App has a crash-report address, ends before its next record
// once reports are switched off or the App is closing, and is dropped while another runs.
void start_crash_upload(App& app);

}  // namespace dravolint::app
