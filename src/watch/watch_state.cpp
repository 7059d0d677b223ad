#include "watch/watch_state.h"

#include <utility>

#include "platform/folder_refusal.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "text/utf8.h"

namespace dravolint::watch {
namespace {

// The key of a folder: its canonical path, or the path itself when it cannot be resolved
// (a watched folder deleted since).
std::string canonical_or_same(const std::string& path) {
  auto canonical = platform::canonical_path(path);
  return canonical.ok() ? std::move(*canonical) : path;
}

bool overlaps(const std::string& a, const std::string& b) {
  return platform::lies_inside(a, b) || platform::lies_inside(b, a);
}

}  // namespace

std::string overlap_text(const std::string& watched) {
  return "That folder overlaps one you're already watching (" + watched +
         "). A watch already covers its subfolders — watch the parent or the child, not both.";
}

WatchState::WatchState(records::EventSink& events, const std::atomic<std::uint64_t>& applying,
                       WatchOptions options)
    : events_(events), applying_(applying), options_(options) {}

WatchState::~WatchState() {
  stop_all();
}

Result<std::string> WatchState::start(const std::string& path,
                                      const rules::CompiledRuleset& ruleset) {
  if (!platform::is_acceptable_path(path)) return Error{"Not a folder: " + text::lossy_utf8(path)};
  // A folder gone since it was chosen is "not found", as every command says: choosing it where
  // it is now is the way on, and watching it again cannot help.
  if (auto refused = platform::folder_refusal(path, text::lossy_utf8(path))) return Error{*refused};
  const std::string canonical = canonical_or_same(path);
  auto check_overlap = [&]() -> Status {
    for (const Entry& entry : entries_) {
      if (entry.canonical != canonical && overlaps(entry.canonical, canonical)) {
        return Error{overlap_text(entry.watch->path())};
      }
    }
    return Ok{};
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto st = check_overlap(); !st.ok()) return st.error();
  }
  // Never under the lock: watching a large tree takes a while.
  auto started = FolderWatch::start(path, ruleset, events_, applying_, options_, &own_changes_);
  if (!started.ok()) return started.error();
  std::unique_ptr<FolderWatch> replaced;  // stopped after the lock is let go
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto st = check_overlap(); !st.ok()) return st.error();
    for (Entry& entry : entries_) {
      if (entry.canonical == canonical) {
        replaced = std::exchange(entry.watch, std::move(*started));
        return path;
      }
    }
    entries_.push_back(Entry{canonical, std::move(*started)});
  }
  return path;
}

void WatchState::stop(const std::string& path) {
  const std::string canonical = canonical_or_same(path);
  std::vector<Entry> stopped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->canonical == canonical || it->watch->path() == path) {
        stopped.push_back(std::move(*it));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void WatchState::stop_all() {
  std::vector<Entry> stopped;
  std::lock_guard<std::mutex> lock(mutex_);
  stopped.swap(entries_);
  // Joined here, under the lock: no watch thread ever takes it.
  stopped.clear();
}

std::vector<std::string> WatchState::list() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> paths;
  for (const Entry& entry : entries_) paths.push_back(entry.watch->path());
  return paths;
}

bool WatchState::any() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !entries_.empty();
}

void WatchState::drain_all(std::chrono::milliseconds limit) {
  const FolderWatch::Clock::time_point deadline = FolderWatch::Clock::now() + limit;
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::uint64_t> tickets;
  for (Entry& entry : entries_) tickets.push_back(entry.watch->request_drain());
  for (std::size_t i = 0; i < entries_.size(); ++i)
    entries_[i].watch->wait_drained(tickets[i], deadline);
}

}  // namespace dravolint::watch
