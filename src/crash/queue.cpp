// crash/queue.cpp
#include "crash/queue.h"

#include <optional>

#include "platform/file_lock.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/fs.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::crash {
namespace {

// 50 records of at most a few KiB each; anything larger is not a queue we wrote.
constexpr std::size_t kQueueReadCap = std::size_t{4} << 20;

thread_local bool t_lock_held = false;

// The queue's lock for one read-modify-write: the file lock on pending.lock, against the
// other threads and processes. A thread that holds it already gets no lock rather than
// waiting on itself.
class QueueLock {
 public:
  QueueLock(const std::string& folder, std::chrono::milliseconds wait) {
    if (t_lock_held) return;
    t_lock_held = true;  // already while taking it: a failure raised in there must not wait
    auto taken = platform::FileLock::take(folder + "/pending.lock", wait);
    if (taken.ok() && taken->has_value()) {
      lock_.emplace(std::move(**taken));
    } else {
      t_lock_held = false;
    }
  }
  ~QueueLock() {
    if (!lock_) return;
    lock_.reset();
    t_lock_held = false;
  }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
  bool held() const { return lock_.has_value(); }

 private:
  std::optional<platform::FileLock> lock_;
};

// The queue's text, or nullopt when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_queue_text(const std::string& path) {
  auto text = platform::read_regular_file(path, kQueueReadCap);
  if (!text.ok() || !text::is_valid_utf8(*text)) return std::nullopt;
  return std::move(text.value());
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace

std::vector<std::string> split_queue_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));  // a "\r" at the very end stays
      break;
    }
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

bool is_blank_line(std::string_view line) {
  return text::trim_white_space(line).empty();
}

CrashQueue::CrashQueue(std::string folder) : folder_(std::move(folder)) {}

bool CrashQueue::append(std::string_view line, std::chrono::milliseconds wait) const {
  QueueLock lock(folder_, wait);
  if (!lock.held()) return false;
  const std::string path = file_path();
  std::vector<std::string> lines;
  if (auto text = read_queue_text(path)) lines = split_queue_lines(*text);
  lines.emplace_back(line);
  if (lines.size() > kMaxQueuedRecords) {
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(kMaxQueuedRecords));
  }
  return platform::replace_file(path, join_lines(lines), 0600).ok();
}

std::optional<std::string> CrashQueue::read(std::chrono::milliseconds wait) const {
  QueueLock lock(folder_, wait);
  if (!lock.held()) return std::nullopt;
  return read_queue_text(file_path());
}

bool CrashQueue::remove(const std::vector<std::string>& handled,
                        std::chrono::milliseconds wait) const {
  if (handled.empty()) return true;
  QueueLock lock(folder_, wait);
  if (!lock.held()) return false;
  const std::string path = file_path();
  const auto text = read_queue_text(path);
  if (!text) return true;  // gone already, or no longer ours to rewrite
  std::vector<std::string> lines = split_queue_lines(*text);
  std::vector<bool> taken(lines.size(), false);
  for (const std::string& done : handled) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!taken[i] && lines[i] == done) {
        taken[i] = true;
        break;
      }
    }
  }
  std::vector<std::string> left;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!taken[i] && !is_blank_line(lines[i])) left.push_back(std::move(lines[i]));
  }
  if (left.empty()) return platform::remove_file(path).ok();
  return platform::replace_file(path, join_lines(left), 0600).ok();
}

}  // namespace dravolint::crash
