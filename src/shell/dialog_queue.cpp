/*
 * Removes the first answer from a line-based queue file that automation tests fill, then reads
 * that answer as JSON. The file is written back without that line before the answer is parsed, so
 * even a malformed answer is used up and the next dialog reads the one after it. Blank or
 * whitespace-only lines in front of the answer are removed along with it. A missing path, a file
 * that cannot be opened, or a queue with nothing left all count as a cancelled dialog.
 */
#include "shell/dialog_queue.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/file_write.h"

namespace dravolint::shell {

Result<std::vector<std::string>> take_queued_dialog_answer(const std::string& path) {
  if (path.empty()) return std::vector<std::string>{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::vector<std::string>{};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  std::string line;
  while (start < text.size()) {
    // A last line with no newline ends at the text's end, and `start` then moves past it, which
    // ends the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    line = text.substr(start, end - start);
    start = end + 1;
    // Only a line holding something other than spaces, tabs and carriage returns counts as an
    // answer; the lines skipped before it are dropped with it.
    if (line.find_first_not_of(" \t\r") != std::string::npos) break;
    line.clear();
  }
  if (line.empty()) return std::vector<std::string>{};
  const std::string rest = start < text.size() ? text.substr(start) : std::string();
  if (auto written = platform::replace_file(path, rest, 0600); !written.ok())
    return Error{"the dialog answer queue could not be written: " + written.error().text};

  // Text that is not valid JSON becomes a discarded value, which is not null, a string or an
  // array, so it ends in the last error.
  const auto answer = nlohmann::json::parse(line, nullptr, false);
  std::vector<std::string> chosen;
  if (answer.is_null()) return chosen;
  if (answer.is_string()) {
    chosen.push_back(answer.get<std::string>());
    return chosen;
  }
  if (answer.is_array()) {
    for (const auto& item : answer) {
      if (!item.is_string())
        return Error{"a queued dialog answer holds something other than a path"};
      chosen.push_back(item.get<std::string>());
    }
    return chosen;
  }
  return Error{"a queued dialog answer is not null, a path or a list of paths"};
}

}  // namespace dravolint::shell
