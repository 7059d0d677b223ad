// shell/self_test.h: the desktop program checking its own bridge (used by the smoke test).
#pragma once
#include <functional>
#include <string>

#include "records/event_sink.h"
#include "shell/web_window.h"

namespace dravolint::shell {

// Runs the checks in the loaded page, then writes `dir`/self-test.json and `dir`/desktop.png
// and calls `done` with the exit code. Main thread only.
void run_self_test(WebWindow& window, records::EventSink& events, const std::string& dir,
                   std::function<void(int)> done);

// The page-side checks, as the body of an async function that returns a JSON text.
const char* self_test_script();

}  // namespace dravolint::shell
