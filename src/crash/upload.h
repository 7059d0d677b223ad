// crash/upload.h: sending the queued crash reports, one POST per record.
//
// Runs on a worker thread and blocks there. One run at a time in the process: a run
// started while another is under way returns at once, and the queue waits for the next
// start. A run reads the queue under its lock, sends without it (each record to
// `{base}/telemetry`, compact JSON, the installation id filled in), then under the lock
// takes out exactly the lines it handled: the accepted ones (2xx) and those that do not
// read as a record. Lines that failed to send, and lines added meanwhile, stay.
//   UploadSettings settings{.base_url = endpoints.crash_report_base, .secrets = &store,
//                           .keep_going = [] { return crash_opt_in(); }};
//   upload_pending_crashes(CrashQueue(folder), settings);
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "crash/endpoints.h"
#include "crash/queue.h"
#include "platform/secret_store.h"

namespace dravolint::crash {

// The secret-store account of the installation id.
inline constexpr std::string_view kInstallIdAccount = "telemetry-id";

struct UploadSettings {
  std::string base_url;  // empty, or neither https nor loopback http: nothing is sent
  platform::HttpLimits limits = kUploadLimits;
  platform::SecretStore* secrets = nullptr;  // null: records go without an installation id
  // Asked before each record; false ends the run there (reports switched off, program
  // closing). Unset means always go on.
  std::function<bool()> keep_going;
};

struct UploadRun {
  bool ran = false;          // false: another run was under way, or nothing to read
  std::size_t accepted = 0;  // answered 2xx
  std::size_t dropped = 0;   // did not read as a record
  std::size_t kept = 0;      // failed to send, or not tried
};

UploadRun upload_pending_crashes(const CrashQueue& queue, const UploadSettings& settings);

// The installation id of `secrets`: the stored one, or a new "dvl-" and 16 hex digits made
// once and stored; nullopt when the store cannot be read, holds the id in a keyring that is
// locked (it is never asked to unlock), or the new id cannot be stored.
std::optional<std::string> installation_id(platform::SecretStore& secrets);

}  // namespace dravolint::crash
