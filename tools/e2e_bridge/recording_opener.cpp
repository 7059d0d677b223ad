// tools/e2e_bridge/recording_opener.cpp
#include "recording_opener.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace dravolint::e2e {

// Keeps the path as given; an empty path means requests are only held in memory and never written
// to a file.
RecordingOpener::RecordingOpener(std::string log_path) : log_path_(std::move(log_path)) {}

// The entry is compact JSON, and the replace handler turns invalid UTF-8 in a target into a
// replacement character instead of throwing. Appending under the lock keeps entries_ and the log
// file in the same order when calls arrive concurrently. The file is reopened in append mode for
// each request, and Ok is returned either way.
Status RecordingOpener::record(const char* op, const std::string& target) {
  const std::string line = nlohmann::json{{"op", op}, {"target", target}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard guard(lock_);
  entries_.push_back(line);
  if (!log_path_.empty()) {
    std::ofstream out(log_path_, std::ios::binary | std::ios::app);
    out << line << '\n';
  }
  return Ok{};
}

Status RecordingOpener::open_url(const std::string& url) {
  return record("open_url", url);
}
Status RecordingOpener::open_path(const std::string& path) {
  return record("open_path", path);
}
Status RecordingOpener::reveal_path(const std::string& path) {
  return record("reveal_path", path);
}

// Each stored entry is already a JSON object text, so joining them with commas makes the array
// without parsing again. With no requests the result is "[]".
std::string RecordingOpener::entries_json() const {
  std::lock_guard guard(lock_);
  std::string out = "[";
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i) out += ',';
    out += entries_[i];
  }
  return out + "]";
}

}  // namespace dravolint::e2e
