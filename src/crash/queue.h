// crash/queue.h: the crash-report queue, pending.jsonl in the crash folder.
//
// One compact CrashRecord per line, every line ending in "\n", oldest first, at most 50
// lines. Every read-modify-write holds the queue's lock, the file lock on the side file
// pending.lock, so the desktop program, dravolint-invoke and the upload never interleave
// their rewrites. A call on a thread that holds the lock already (a failure raised inside the
// queue's own code, recorded by the crash hook) gets no lock and fails at once rather than
// waiting on itself. Every rewrite goes through a temporary file,
// fsync and rename: a write cut short leaves the old queue whole.
//   CrashQueue queue(data_dir + "/crashes");
//   queue.append(records::crash_record_to_json(record), std::chrono::seconds(1));
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravolint::crash {

inline constexpr std::size_t kMaxQueuedRecords = 50;

// The lines of a queue text: split at "\n", a "\r" right before it dropped with it; a text
// ending in "\n" gives no empty last line; empty lines in the middle stay.
std::vector<std::string> split_queue_lines(std::string_view text);

// True when `line` is empty or Unicode white space alone.
bool is_blank_line(std::string_view line);

class CrashQueue {
 public:
  // The queue in `folder`; nothing is touched until a call needs it.
  explicit CrashQueue(std::string folder);

  const std::string& folder() const { return folder_; }
  std::string file_path() const { return folder_ + "/pending.jsonl"; }

  // Adds `line` (one compact record, no line feed) last and keeps the newest 50 lines. A
  // queue that is unreadable or not UTF-8 counts as empty and is replaced. Waits at most
  // `wait` for the lock. False when nothing was written (no lock, no folder, a failed write).
  bool append(std::string_view line, std::chrono::milliseconds wait) const;

  // The queue's whole text, read under the lock: nullopt when it is missing, unreadable,
  // not UTF-8, or the lock was not had within `wait`.
  std::optional<std::string> read(std::chrono::milliseconds wait) const;

  // Takes out of the queue, under the lock, one line equal to each of `handled`, and with
  // them every blank line; lines added since they were read stay. The file is deleted when
  // nothing is left and untouched when `handled` is empty. False when the lock was not had
  // or the rewrite failed.
  bool remove(const std::vector<std::string>& handled, std::chrono::milliseconds wait) const;

 private:
  std::string folder_;
};

}  // namespace dravolint::crash
