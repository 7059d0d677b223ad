// crash/capture.h: internal failures, and recording them for users who opted in.
//
// An internal failure is a broken expectation of our own code. `internal_failure` raises
// it as an exception that stops the operation; the door that turns a failure into a text
// for the page (the command dispatch, the job runner, a watch thread, a main-loop task, the
// upload) calls `note_caught_failure` in its catch block, and `std::terminate` passes
// through the crash hook. Either way, when the user has opted in, one scrubbed CrashRecord
// (kind "panic") is added to the queue in the crash folder; otherwise nothing is written.
//   crash::install_crash_hook(data_dir + "/crashes");
//   crash::set_crash_opt_in(settings.crash_reports_opt_in.value_or(false));
//   if (row_count != expected) crash::internal_failure("batch rows out of step");
//
// There is no signal handler: a fault signal keeps its default action.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include "crash/queue.h"
#include "records/crash_record.h"

namespace dravolint::crash {

// The exception `internal_failure` throws: a message and where it was raised.
class InternalFailure : public std::logic_error {
 public:
  InternalFailure(const std::string& message, std::source_location where)
      : std::logic_error(message), where_(where) {}
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

// Stops the operation under way with an InternalFailure. The caller's door turns it into
// its failure text ("internal error: ...", "scan task failed: ...").
[[noreturn]] void internal_failure(std::string_view message,
                                   std::source_location where = std::source_location::current());

// The process-wide opt-in flag, false until set; read at the moment of a failure.
void set_crash_opt_in(bool opted_in);
bool crash_opt_in();

// Makes `folder`, remembers it as the crash folder (the first folder given stays), and puts
// the crash hook in front of the current std::terminate handler, which it always calls
// afterwards. Never fails; installing twice keeps one hook.
void install_crash_hook(const std::string& folder);

// The crash folder, once install_crash_hook has run.
std::optional<std::string> crash_dir();

// One failure as the records describe it: `message` nullopt when it carried no text.
struct FailureInfo {
  std::optional<std::string> message;
  std::string file;  // as compiled: "src/journal/apply.cpp"
  std::uint32_t line = 0;
};

// "linux x86_64": the system and the processor the program runs on.
const std::string& crash_os_text();

// The record the hook writes for `failure` at `now`: location and message scrubbed, the
// message "unknown panic" when there is none, this program's version and system, `at` 0
// before 1970, no install_id.
records::CrashRecord make_crash_record(const FailureInfo& failure,
                                       std::chrono::system_clock::time_point now);

// Adds the record of `failure` to `queue` when `opted_in`; waits at most about a second
// for the queue's lock. Never throws. True when a line was added.
bool record_failure(const CrashQueue& queue, bool opted_in, const FailureInfo& failure) noexcept;

// Call inside a catch block: records the exception being handled in the crash folder when
// the user opted in. An InternalFailure gives its own location, anything else `where`
// (the catch site). Never throws.
void note_caught_failure(std::source_location where = std::source_location::current()) noexcept;

// Ends the program as an internal failure: the crash hook records it (when opted in), then
// the handler installed before the hook runs, which aborts. `message` is also printed on
// standard error.
[[noreturn]] void fatal_stop(std::string_view message,
                             std::source_location where = std::source_location::current());

}  // namespace dravolint::crash
