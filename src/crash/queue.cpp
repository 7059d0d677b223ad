// crash/queue.cpp
#include "crash/queue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "platform/fd.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::crash {
namespace {

// 50 records of at most a few KiB each; anything larger is not a queue we wrote.
constexpr std::size_t kQueueReadCap = std::size_t{4} << 20;

std::timed_mutex& process_lock() {
  static std::timed_mutex lock;
  return lock;
}

thread_local bool t_lock_held = false;

// The queue's lock for one read-modify-write: first the process's own mutex (threads), then
// flock on pending.lock (other processes). Released in reverse order on destruction.
class QueueLock {
 public:
  QueueLock(const std::string& folder, std::chrono::milliseconds wait) {
    if (t_lock_held) return;  // never wait on ourselves
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!process_lock().try_lock_until(deadline)) return;
    mutex_held_ = true;
    t_lock_held = true;
    lock_file_ = platform::Fd(::open((folder + "/pending.lock").c_str(),
                                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_file_.valid()) return;
    while (::flock(lock_file_.get(), LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) ||
          std::chrono::steady_clock::now() >= deadline) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    held_ = true;
  }
  ~QueueLock() {
    if (held_) ::flock(lock_file_.get(), LOCK_UN);
    lock_file_ = platform::Fd();
    if (mutex_held_) {
      t_lock_held = false;
      process_lock().unlock();
    }
  }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
  bool held() const { return held_; }

 private:
  bool mutex_held_ = false;
  bool held_ = false;
  platform::Fd lock_file_;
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

bool queue_lock_held_by_this_thread() {
  return t_lock_held;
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
  if (left.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  return platform::replace_file(path, join_lines(left), 0600).ok();
}

}  // namespace dravolint::crash
