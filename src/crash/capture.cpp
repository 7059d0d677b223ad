// crash/capture.cpp
#include "crash/capture.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "crash/scrub.h"
#include "platform/fs.h"
#include "platform/host.h"

namespace dravolint::crash {
namespace {

// The opt-in is read again at the moment of each failure, so setting it later affects only
// failures recorded after that.
std::atomic<bool> g_opt_in{false};

// Set once, before the flag says so; read-only afterwards.
std::once_flag g_dir_once;
std::string g_dir;
// Readers test this flag before reading g_dir. Because it is stored only after the string is
// assigned, a reader never sees a half-written folder.
std::atomic<bool> g_dir_set{false};

// This is the handler that was installed before crash_hook. The hook calls it after recording.
// When it is null, the hook aborts directly.
std::atomic<std::terminate_handler> g_previous{nullptr};

// A fatal stop hands its failure to the hook through this, since std::terminate carries none.
thread_local std::optional<FailureInfo> t_fatal;
// This flag is true while this thread records a failure. If a failure raised during recording
// reaches std::terminate again, the hook skips recording and goes straight to the previous
// handler, so it does not loop.
thread_local bool t_in_hook = false;

// This bounds how long a dying process can wait on a queue lock held elsewhere.
constexpr std::chrono::milliseconds kHookLockWait{1000};

std::uint64_t unix_seconds(std::chrono::system_clock::time_point now) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // A clock set before 1970 gives a negative count, which is clamped: -5 s becomes 0.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// The exception is rethrown to learn its type. An InternalFailure supplies both its message and
// the place it was raised. Another std::exception keeps `where` and gives its message. Anything
// else leaves the message nullopt, which the record turns into "unknown panic".
FailureInfo describe(const std::exception_ptr& failure, std::source_location where) {
  FailureInfo info{std::nullopt, where.file_name(), where.line()};
  if (!failure) return info;
  try {
    std::rethrow_exception(failure);
  } catch (const InternalFailure& e) {
    info = {std::string(e.what()), e.where().file_name(), e.where().line()};
  } catch (const std::exception& e) {
    info.message = e.what();
  } catch (...) {
  }
  return info;
}

bool is_internal_failure(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const InternalFailure&) {
    return true;
  } catch (...) {
    return false;
  }
}

void record_in_crash_dir(const FailureInfo& failure) noexcept {
  // Nothing is written until both the opt-in and a crash folder exist.
  if (!g_opt_in.load() || !g_dir_set.load()) return;
  CrashQueue queue(g_dir);
  (void)record_failure(queue, true, failure);
}

[[noreturn]] void crash_hook() noexcept {
  if (!t_in_hook) {
    t_in_hook = true;
    try {
      if (t_fatal) {
        record_in_crash_dir(*t_fatal);
      } else {
        // std::terminate with no failure of ours: the exception that escaped, if any. Only
        // an InternalFailure knows where it was raised.
        FailureInfo info = describe(std::current_exception(), std::source_location::current());
        // A location taken inside the hook would only point at the hook itself. So unless the
        // failure is an InternalFailure, the location becomes "unknown":0.
        if (!is_internal_failure(std::current_exception())) {
          info.file = "unknown";
          info.line = 0;
        }
        record_in_crash_dir(info);
      }
    } catch (...) {
    }
  }
  // The abort after the previous handler keeps this function noreturn even if that handler
  // returns.
  if (std::terminate_handler previous = g_previous.load()) previous();
  std::abort();
}

}  // namespace

void internal_failure(std::string_view message, std::source_location where) {
  throw InternalFailure(std::string(message), where);
}

void set_crash_opt_in(bool opted_in) {
  g_opt_in.store(opted_in);
}

bool crash_opt_in() {
  return g_opt_in.load();
}

void install_crash_hook(const std::string& folder) {
  (void)platform::make_data_folder(folder);  // a missing folder only makes writes fail
  std::call_once(g_dir_once, [&folder] {
    g_dir = folder;
    g_dir_set.store(true);
  });
  const std::terminate_handler previous = std::set_terminate(crash_hook);
  // On a second install the previous handler is crash_hook itself. Storing it would make the hook
  // call itself, so it is kept out.
  if (previous != crash_hook) g_previous.store(previous);
}

std::optional<std::string> crash_dir() {
  if (!g_dir_set.load()) return std::nullopt;
  return g_dir;
}

const std::string& crash_os_text() {
  static const std::string text = [] { return "linux " + platform::machine_name(); }();
  return text;
}

records::CrashRecord make_crash_record(const FailureInfo& failure,
                                       std::chrono::system_clock::time_point now) {
  records::CrashRecord record;
  record.kind = "panic";
  // The location is stored as "file:line", for example "src/journal/apply.cpp:42".
  record.location = scrub_crash_text(failure.file + ":" + std::to_string(failure.line));
  record.message = scrub_crash_text(failure.message.value_or("unknown panic"));
  record.app_version = DRAVOLINT_VERSION;
  record.os = crash_os_text();
  record.at = unix_seconds(now);
  return record;
}

bool record_failure(const CrashQueue& queue, bool opted_in, const FailureInfo& failure) noexcept {
  if (!opted_in) return false;
  try {
    const records::CrashRecord record =
        make_crash_record(failure, std::chrono::system_clock::now());
    return queue.append(records::crash_record_to_json(record), kHookLockWait);
  } catch (...) {
    return false;  // nothing that goes wrong while recording is reported
  }
}

void note_caught_failure(std::source_location where) noexcept {
  if (t_in_hook) return;
  t_in_hook = true;
  try {
    record_in_crash_dir(describe(std::current_exception(), where));
  } catch (...) {
  }
  // The flag is cleared so that later catch blocks on this thread record again.
  t_in_hook = false;
}

void fatal_stop(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "dravolint: %.*s\n", static_cast<int>(message.size()), message.data());
  // This is set before std::terminate, so the hook records this message and location instead of
  // whatever exception is active.
  t_fatal = FailureInfo{std::string(message), where.file_name(), where.line()};
  std::terminate();
}

}  // namespace dravolint::crash
