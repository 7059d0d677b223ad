// crash/endpoints.h: where crash reports and the update check go, and what may be asked.
//
// Both addresses are compiled in. The crash-report base is the project's own host (a
// packager may set another with the CMake cache setting DRAVOLINT_CRASH_REPORT_BASE); the
// update endpoint is the one of the packaged configuration. Tests point both at loopback.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace dravolint::crash {

// The crash-report service: scheme and host, no trailing slash; reports go to "/telemetry".
std::string_view crash_report_base();

// The packaged update endpoint, with its placeholders.
inline constexpr std::string_view kPackagedUpdateEndpoint =
    "https://updates.dravolint.app/updates/{{target}}/{{arch}}/{{current_version}}";

// Per crash report: 5 s to connect, 15 s for the whole exchange; the answer is not read.
inline constexpr platform::HttpLimits kUploadLimits{std::chrono::milliseconds(5'000),
                                                    std::chrono::milliseconds(15'000), 64u * 1024u};
// The update check: its answer is a small JSON object, 64 KiB at most.
inline constexpr platform::HttpLimits kUpdateLimits{std::chrono::milliseconds(5'000),
                                                    std::chrono::milliseconds(30'000), 64u * 1024u};

// What a front end hands the core: empty addresses mean nothing is sent.
struct CrashEndpoints {
  std::string crash_report_base = {};  // "" -> crash reports stay queued
  std::string update_endpoint = {};    // "" -> "updater not configured: ..."
  platform::HttpLimits upload_limits = kUploadLimits;
  platform::HttpLimits update_limits = kUpdateLimits;
};

// True for an https address, or plain http to a loopback host (127.0.0.1, ::1, localhost).
bool is_allowed_endpoint(std::string_view url);

}  // namespace dravolint::crash
