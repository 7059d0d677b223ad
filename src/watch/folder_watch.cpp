#include "watch/folder_watch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "crash/capture.h"
#include "json/writer.h"
#include "platform/fs.h"
#include "platform/inotify.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "records/watch.h"
#include "rules/compile.h"
#include "rules/judge.h"
#include "text/utf8.h"
#include "watch/alert_book.h"
#include "watch/decode.h"
#include "watch/subtree.h"
#include "watch/throttle.h"
#include "watch/watched_folders.h"

namespace dravolint::watch {
namespace {

using Clock = FolderWatch::Clock;
using platform::join_path;
using platform::last_component;
using std::chrono::milliseconds;
using text::lossy_utf8;

// Read at most this much before handling it, so a flood cannot hold a stop back for long.
constexpr std::size_t kReadCap = 1 << 20;
// How long a moved-from waits for its other half once nothing more is queued.
constexpr milliseconds kMoveHalfWait{20};

std::string limit_text() {
  return "the system's limit on watched folders (fs.inotify.max_user_watches) is reached; "
         "raise that limit, or watch a smaller folder";
}

}  // namespace

struct FolderWatch::Impl {
  Impl(std::string root_path, rules::CompiledRuleset compiled, records::EventSink& sink,
       const std::atomic<std::uint64_t>& applying_count, WatchOptions opts, platform::Inotify n,
       const OwnChanges* own_changes)
      : root(std::move(root_path)),
        ruleset(std::move(compiled)),
        events(sink),
        applying(applying_count),
        own(own_changes),
        options(opts),
        notes(std::move(n)),
        throttle(Clock::now()) {}

  // What one walk met.
  struct Walked {
    std::vector<std::string> files;
    bool limit_reached = false;
    std::string first_unwatched;  // the first folder the limit left unwatched
    bool stopped = false;
  };

  const std::string root;
  const rules::CompiledRuleset ruleset;
  records::EventSink& events;
  const std::atomic<std::uint64_t>& applying;
  const OwnChanges* const own;  // may be null: then no file is the program's own
  const WatchOptions options;
  platform::Inotify notes;

  int root_wd = -1;
  std::optional<platform::FileId> root_id;
  WatchedFolders folders;
  AlertBook alerts;
  CheckedThrottle throttle;
  Decoder decoder;
  // Entries a walk of a new folder already judged. Their own creation records, queued
  // between the watch being added and the listing, are passed over once, so no file is
  // counted twice. Forgotten once the queue has been read empty.
  std::unordered_set<std::string> recently_walked;

  // Network and FUSE folders: the files last seen, compared on each walk.
  bool rewalks = false;
  std::set<std::string> known_files;
  Clock::time_point next_rewalk{};
  Clock::time_point next_root_check{};

  bool root_gone = false;         // nothing more is judged or sent, until stopped
  bool root_gone_unsent = false;  // its error waits for the applying count to drop

  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> drains_asked{0};
  std::mutex drain_mutex;
  std::condition_variable drain_done_changed;
  std::uint64_t drains_done = 0;  // guarded by drain_mutex
  bool exited = false;            // guarded by drain_mutex

  // ---- sending ----

  void send_error(const std::string& text) { events.emit("watch:error", json_string(text)); }

  static std::string json_string(const std::string& text) {
    std::string out;
    json::append_escaped(out, text);
    return out;
  }

  void send_checked(std::optional<records::WatchChecked> checked) {
    if (checked) events.emit("watch:checked", records::serialize_watch_checked(*checked));
  }

  void unwatch_subtree(const std::string& path) {
    for (int wd : folders.remove_subtree(path)) notes.remove(wd);
  }

  // Forgets `path` and everything below it: files put back there later alert again.
  void forget(const std::string& path) {
    alerts.forget(path);
    erase_subtree(known_files, path);
    recently_walked.erase(path);
  }

  // The walk's own test: a name that is not UTF-8 is matched with U+FFFD for its bad bytes.
  // What the walk leaves out, for the entries the watch meets one at a time: a file here, a
  // folder in ignored_folder (a folder is never a lock file, whatever its name).
  bool ignored(std::string_view name) const {
    return platform::is_hidden_name(name) || rules::is_ignored(ruleset, name);
  }
  bool ignored_folder(std::string_view name) const {
    return platform::is_hidden_name(name) || rules::is_ignored_folder(ruleset, name);
  }

  // ---- walking ----

  // Watches `folder` and every folder below it that the standard does not ignore, each
  // before it is listed, so nothing made meanwhile goes unseen; returns the files met. The
  // audit's walk, so its rules hold here too: name order, no link followed below `folder`
  // (nor at it, unless it is the watched folder), no folder entered twice.
  Walked walk(const std::string& folder, bool is_root, bool collect_files = true) {
    Walked out;
    platform::WalkHooks hooks;
    hooks.start_link = is_root ? platform::FinalLink::follow : platform::FinalLink::refuse;
    hooks.on_folder_entered = [&](const std::string& path) {
      using platform::FolderEntry;
      if (stop.load()) {
        out.stopped = true;
        return FolderEntry::stop;
      }
      if (folders.watched(path)) return FolderEntry::list;
      const bool start = path == folder;
      const bool over = options.folder_limit != 0 && folders.size() >= options.folder_limit;
      platform::AddedWatch added =
          over ? platform::AddedWatch{platform::WatchLimitReached{}}
               : notes.add_folder(path, start ? hooks.start_link : platform::FinalLink::refuse);
      if (const int* wd = std::get_if<int>(&added)) {
        // The same folder already watched under another path (a bind mount): once is enough.
        if (!folders.add(*wd, path)) return FolderEntry::pass_over;
        if (start && is_root) root_wd = *wd;
        return FolderEntry::list;
      }
      if (std::holds_alternative<platform::WatchLimitReached>(added)) {
        if (!out.limit_reached) out.first_unwatched = path;
        out.limit_reached = true;
        // Unwatched, yet its files are still judged and its subfolders tried.
        return start && is_root ? FolderEntry::stop : FolderEntry::list;
      }
      // Gone or unreadable since it was listed: its parent's records tell the rest.
      return start && is_root ? FolderEntry::stop : FolderEntry::pass_over;
    };
    hooks.on_entry = [&](platform::WalkEntry entry) {
      if (collect_files) out.files.push_back(std::move(entry.path));
    };
    platform::walk_tree(folder, rules::ignore_filter(ruleset), hooks);
    return out;
  }

  // Sent once until a walk watches everything again, not at every walk that meets it.
  bool limit_reported = false;

  void report_limit(const Walked& walked) {
    if (!walked.limit_reached) {
      if (!walked.stopped) limit_reported = false;
      return;
    }
    if (limit_reported) return;
    limit_reported = true;
    send_error(lossy_utf8(walked.first_unwatched) +
               " could not be watched, nor possibly folders beside it: " + limit_text());
  }

  // Walks the whole tree again: adds the watches that are missing, drops those of folders
  // no longer there, and returns the files found. Nothing is judged here.
  Walked rewalk_tree(bool collect_files) {
    const std::vector<WatchedFolder> before = folders.entries();
    Walked walked = walk(root, true, collect_files);
    if (walked.stopped) return walked;
    // Folders not met again are gone (a network folder removed elsewhere sends nothing).
    for (const WatchedFolder& folder : before) {
      if (folder.path == root) continue;
      if (platform::entry_kind(folder.path) != platform::EntryKind::folder)
        unwatch_subtree(folder.path);
    }
    report_limit(walked);
    return walked;
  }

  // ---- judging ----

  // One file that arrived. Counted and judged exactly as the audit would count and judge it,
  // unless one of the program's own batches put it there.
  void consider(const std::string& path) {
    const std::string_view name = last_component(path);
    if (name.empty() || ignored(name)) return;
    if (own != nullptr) {
      // Gone since it was met: a batch moves a file on at once, and the record of where it
      // went follows; what is no longer at this path is neither counted nor judged here.
      if (own->find(path) != OwnChanges::Found::other) return;
    }
    const rules::Judgement judged = rules::judge(path, ruleset);
    if (judged.outcome == rules::Outcome::skipped) return;
    send_checked(throttle.count(lossy_utf8(name), Clock::now()));
    if (auto alert = alerts.judged(path, judged))
      events.emit("watch:alert", records::serialize_watch_alert(*alert));
  }

  // `path` (in a watched folder) appeared, or was found by a walk of something that did.
  void arrived(const std::string& path) {
    // Whatever a folder of this name would be left out as, so is anything else of it.
    if (ignored_folder(last_component(path))) return;
    if (recently_walked.erase(path) != 0) return;  // a walk has just judged it
    switch (platform::entry_kind(path)) {
      case platform::EntryKind::absent:
        forget(path);  // already gone again
        return;
      case platform::EntryKind::other:
        if (ignored(last_component(path))) return;
        // A link to a folder is that folder's door, not a drawing: as in every walk, it is
        // neither judged nor entered.
        if (platform::is_folder(path)) return;
        if (rewalks) known_files.insert(path);
        if (!root_gone) consider(path);
        return;
      case platform::EntryKind::folder:
        break;
    }
    Walked walked = walk(path, false);
    report_limit(walked);  // a folder left unwatched may be a colleague's
    recently_walked.insert(path);
    for (std::string& file : walked.files) {
      if (stop.load()) return;
      if (rewalks) known_files.insert(file);
      if (!root_gone) consider(file);
      recently_walked.insert(std::move(file));
    }
  }

  void handle(const Change& change, bool quiet) {
    switch (change.kind) {
      case Change::Kind::created:
        if (const std::string* parent = folders.folder(change.wd))
          arrived(join_path(*parent, change.name));
        return;
      case Change::Kind::removed:
        if (const std::string* parent = folders.folder(change.wd)) {
          const std::string path = join_path(*parent, change.name);
          forget(path);
          if (change.is_folder) unwatch_subtree(path);
        }
        return;
      case Change::Kind::moved: {
        const std::string* from_parent = folders.folder(change.wd);
        const std::string* to_parent = folders.folder(change.to_wd);
        if (from_parent == nullptr && to_parent == nullptr) return;
        const std::string to = to_parent ? join_path(*to_parent, change.to_name) : std::string();
        if (from_parent == nullptr) return arrived(to);
        const std::string from = join_path(*from_parent, change.name);
        forget(from);
        if (to_parent == nullptr) {
          if (change.is_folder) unwatch_subtree(from);
          return;
        }
        if (change.is_folder) {
          if (ignored_folder(change.to_name)) {
            unwatch_subtree(from);  // an ignored folder is not watched
            return;
          }
          folders.move_subtree(from, to);
        }
        return arrived(to);
      }
      case Change::Kind::overflow: {
        // Said also while a batch runs: a colleague's file may be among the records lost.
        if (!root_gone) {
          send_error("changes in " + lossy_utf8(root) +
                     " came faster than they could be read, so some were missed");
        }
        if (root_gone) return;
        Walked walked = rewalk_tree(rewalks);
        if (rewalks && !walked.stopped) known_files = {walked.files.begin(), walked.files.end()};
        return;
      }
      case Change::Kind::folder_gone:
        if (change.wd == root_wd) lose_root(quiet);
        return;
      case Change::Kind::watch_dropped: {
        if (change.wd == root_wd) return lose_root(quiet);
        folders.dropped(change.wd);
        return;
      }
    }
  }

  // The watched folder itself was deleted or moved: the paths below it would all be wrong,
  // so the watch falls silent after one error, and stays listed until it is stopped.
  void lose_root(bool quiet) {
    if (root_gone) return;
    root_gone = true;
    for (int wd : folders.clear()) notes.remove(wd);
    alerts.clear();
    known_files.clear();
    root_gone_unsent = true;
    if (!quiet) send_root_gone();
  }

  void send_root_gone() {
    root_gone_unsent = false;
    send_error("the watched folder " + lossy_utf8(root) +
               " was deleted or moved, so this watch sees nothing more; stop it and watch the "
               "folder where it is now");
  }

  // ---- the thread ----

  // Reads and handles records until none are queued, or until a read fails (said once as
  // "watch:error", unless the program's own renames are under way or the folder is gone).
  void read_all() {
    std::vector<char> buffer;
    for (;;) {
      if (stop.load()) return;
      buffer.clear();
      // Read once per batch: records handled while the count is up are the program's own.
      const bool quiet = applying.load() > 0;
      auto got = notes.read_available(buffer, kReadCap);
      if (!got.ok()) {
        if (!quiet && !root_gone)
          send_error("could not read changes in " + lossy_utf8(root) + ": " + got.error().text);
        return;
      }
      if (*got == 0) {
        recently_walked.clear();
        return;
      }
      for (const Change& change : decoder.feed(std::string_view(buffer.data(), buffer.size()))) {
        if (stop.load()) return;
        handle(change, quiet);
      }
    }
  }

  void release_held() {
    const bool quiet = applying.load() > 0;
    for (const Change& change : decoder.release()) handle(change, quiet);
  }

  void check_root() {
    auto canonical = platform::canonical_path(root);
    std::optional<platform::FileId> id;
    if (canonical.ok()) id = platform::file_id(*canonical);
    if (!id || id != root_id) lose_root(applying.load() > 0);
  }

  void rewalk_for_others_changes() {
    const Clock::time_point began = Clock::now();
    Walked walked = rewalk_tree(true);
    if (walked.stopped) return;
    std::set<std::string> now_files(walked.files.begin(), walked.files.end());
    std::vector<std::string> vanished;
    std::set_difference(known_files.begin(), known_files.end(), now_files.begin(), now_files.end(),
                        std::back_inserter(vanished));
    for (const std::string& path : vanished) forget(path);
    for (const std::string& path : walked.files) {
      if (stop.load()) return;
      if (known_files.count(path) == 0 && !root_gone) consider(path);
    }
    known_files = std::move(now_files);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
    next_rewalk = Clock::now() + std::max(options.rewalk_every, took * 4);
  }

  int wait_ms(Clock::time_point now) const {
    std::optional<Clock::time_point> wake;
    auto sooner = [&](Clock::time_point t) {
      if (!wake || t < *wake) wake = t;
    };
    if (decoder.holding()) sooner(now + kMoveHalfWait);
    if (auto due = throttle.due()) sooner(*due);
    if (!root_gone) {
      sooner(next_root_check);
      if (rewalks) sooner(next_rewalk);
    }
    if (root_gone_unsent) sooner(now + milliseconds(50));
    if (!wake) return -1;
    if (*wake <= now) return 0;
    // Rounded up, so a wait never ends a hair before its deadline and spins.
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(*wake - now).count()) + 1;
  }

  void run() {
    std::uint64_t drains_seen = 0;
    while (!stop.load()) {
      const platform::Inotify::Ready ready = notes.wait(wait_ms(Clock::now()));
      if (stop.load()) break;
      const std::uint64_t asked = drains_asked.load();
      if (ready.records || asked != drains_seen) {
        read_all();
        if (asked != drains_seen) {
          // An apply or undo has returned: every record it caused is queued by now.
          release_held();
        }
      } else if (decoder.holding()) {
        release_held();
      }
      const Clock::time_point now = Clock::now();
      const bool quiet = applying.load() > 0;
      send_checked(throttle.flush(now));
      if (root_gone_unsent && !quiet) send_root_gone();
      if (!root_gone && now >= next_root_check) {
        check_root();
        next_root_check = now + options.root_check_every;
      }
      if (rewalks && !root_gone && !quiet && now >= next_rewalk) rewalk_for_others_changes();
      if (asked != drains_seen) {
        drains_seen = asked;
        std::lock_guard<std::mutex> lock(drain_mutex);
        drains_done = asked;
        drain_done_changed.notify_all();
      }
    }
  }

  void finish() {
    std::lock_guard<std::mutex> lock(drain_mutex);
    exited = true;
    drain_done_changed.notify_all();
  }
};

Result<std::unique_ptr<FolderWatch>> FolderWatch::start(
    const std::string& path, const rules::CompiledRuleset& ruleset, records::EventSink& events,
    const std::atomic<std::uint64_t>& applying, WatchOptions options, const OwnChanges* own) {
  auto notes = platform::Inotify::open();
  if (!notes.ok()) return Error{"could not start the watcher: " + notes.error().text};
  auto impl =
      std::make_unique<Impl>(path, ruleset, events, applying, options, std::move(*notes), own);
  impl->rewalks = options.always_rewalk || platform::changes_can_bypass_inotify(path);
  // Nothing already there is judged; only a folder walked again later needs its files.
  Impl::Walked walked = impl->walk(path, true, impl->rewalks);
  if (walked.limit_reached) return Error{"could not watch that folder: " + limit_text()};
  if (impl->root_wd < 0)
    return Error{"could not watch that folder: " + lossy_utf8(path) + " cannot be read"};
  if (auto canonical = platform::canonical_path(path); canonical.ok()) {
    impl->root_id = platform::file_id(*canonical);
  }
  if (impl->rewalks) impl->known_files = {walked.files.begin(), walked.files.end()};
  const Clock::time_point now = Clock::now();
  impl->next_rewalk = now + options.rewalk_every;
  impl->next_root_check = now + options.root_check_every;
  return std::unique_ptr<FolderWatch>(new FolderWatch(std::move(impl)));
}

FolderWatch::FolderWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  thread_ = std::thread([impl = impl_.get()] {
    try {
      impl->run();
    } catch (const std::exception& e) {
      // A thread's door: an exception must not end the program.
      crash::note_caught_failure();
      impl->send_error(std::string("internal error: ") + e.what());
    }
    impl->finish();
  });
}

FolderWatch::~FolderWatch() {
  impl_->stop.store(true);
  impl_->notes.wake();
  if (thread_.joinable()) thread_.join();
}

const std::string& FolderWatch::path() const {
  return impl_->root;
}

std::uint64_t FolderWatch::request_drain() {
  const std::uint64_t ticket = impl_->drains_asked.fetch_add(1) + 1;
  impl_->notes.wake();
  return ticket;
}

bool FolderWatch::wait_drained(std::uint64_t ticket, Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(impl_->drain_mutex);
  return impl_->drain_done_changed.wait_until(
      lock, deadline, [&] { return impl_->drains_done >= ticket || impl_->exited; });
}

}  // namespace dravolint::watch
