// crash/upload.cpp
#include "crash/upload.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/host.h"
#include "records/crash_record.h"

namespace dravolint::crash {
namespace {

// The queue's lock is held only to read and to rewrite; a run can wait for it a while.
constexpr std::chrono::milliseconds kUploadLockWait{10'000};

std::atomic<bool> g_running{false};

class RunGate {
 public:
  RunGate() : entered_(!g_running.exchange(true)) {}
  ~RunGate() {
    if (entered_) g_running.store(false);
  }
  RunGate(const RunGate&) = delete;
  RunGate& operator=(const RunGate&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

// FNV-1a over the process id and the clock: names an installation, says nothing about it.
std::string new_installation_id() {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (value >> (8 * i)) & 0xffu;
      hash *= 1099511628211ull;
    }
  };
  mix(platform::process_id());
  mix(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  mix(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  char text[24];
  std::snprintf(text, sizeof text, "dvl-%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool send_record(const std::string& url, const std::string& body,
                 const platform::HttpLimits& limits) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = body;
  request.headers.push_back({"content-type", "application/json"});
  const platform::HttpOutcome outcome = platform::http_send(request, limits);
  return outcome.reply && outcome.reply->status >= 200 && outcome.reply->status <= 299;
}

}  // namespace

std::optional<std::string> installation_id(platform::SecretStore& secrets) {
  static std::mutex making;
  // Looked at without unlocking: an upload at start must never make the desktop ask for the
  // keyring's password. An id in a locked keyring is not read; the records go without one.
  const auto read = [&secrets]() -> std::optional<std::optional<std::string>> {
    auto seen = secrets.peek(kInstallIdAccount);
    if (!seen.ok()) return std::nullopt;
    if (!seen.value->present) return std::optional<std::string>();
    if (!seen.value->secret) return std::nullopt;
    return std::optional<std::string>(std::string(seen.value->secret->view()));
  };
  auto found = read();
  if (!found) return std::nullopt;
  if (*found) return **found;
  // Two runs (or this program and another) must not each make an id: look again under
  // the lock before making one.
  std::lock_guard lock(making);
  found = read();
  if (!found) return std::nullopt;
  if (*found) return **found;
  std::string id = new_installation_id();
  if (!secrets.store(kInstallIdAccount, "Dravolint installation id", platform::SecretText(id)).ok())
    return std::nullopt;
  return id;
}

UploadRun upload_pending_crashes(const CrashQueue& queue, const UploadSettings& settings) {
  UploadRun run;
  if (!is_allowed_endpoint(settings.base_url)) return run;  // nothing is sent anywhere
  RunGate gate;
  if (!gate.entered()) return run;
  const auto text = queue.read(kUploadLockWait);
  if (!text) return run;
  run.ran = true;
  const std::string url = settings.base_url + "/telemetry";
  bool id_asked = false;
  std::optional<std::string> id;
  std::vector<std::string> handled;
  for (const std::string& line : split_queue_lines(*text)) {
    if (is_blank_line(line)) continue;
    if (settings.keep_going && !settings.keep_going()) {
      ++run.kept;
      continue;
    }
    auto record = records::crash_record_from_json_text(line);
    if (!record.ok()) {
      ++run.dropped;
      handled.push_back(line);
      continue;
    }
    if (!id_asked && settings.secrets != nullptr) id = installation_id(*settings.secrets);
    id_asked = true;
    record->install_id = id;
    if (send_record(url, records::crash_record_to_json(*record), settings.limits)) {
      ++run.accepted;
      handled.push_back(line);
    } else {
      ++run.kept;
    }
  }
  (void)queue.remove(handled, kUploadLockWait);
  return run;
}

}  // namespace dravolint::crash
