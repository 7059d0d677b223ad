// tools/e2e_bridge/recording_opener.h: an opener that opens nothing and writes down what it
// was asked, so page tests can check which address or file a click would have opened.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/opener.h"

namespace dravolint::e2e {

class RecordingOpener final : public platform::Opener {
 public:
  // Each request is also appended to `log_path` (when not empty) as one JSON line
  // {"op":"open_url","target":"..."}.
  explicit RecordingOpener(std::string log_path);
  Status open_url(const std::string& url) override;
  Status open_path(const std::string& path) override;
  Status reveal_path(const std::string& path) override;
  // Every request so far as a JSON array of {"op","target"} objects.
  std::string entries_json() const;

 private:
  Status record(const char* op, const std::string& target);
  std::string log_path_;
  mutable std::mutex lock_;
  std::vector<std::string> entries_;
};

}  // namespace dravolint::e2e
