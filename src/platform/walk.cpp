#include "platform/walk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/path_text.h"
#include "text/utf8.h"

namespace dravolint::platform {

bool is_hidden_name(std::string_view name) {
  return name.starts_with('.') && text::is_valid_utf8(name);
}

bool holds_hidden_name(std::string_view relative) {
  for (const std::string_view name : path_components(relative)) {
    if (is_hidden_name(name)) return true;
  }
  return false;
}

bool keep_every_entry(std::string_view, EntryType) {
  return true;
}

namespace {

// Name order is the byte order of the names (capitals before small letters, non-ASCII
// last): a folder reads the same on every file system and every run, where the listing
// itself comes in whatever order the file system keeps (hash order on ext4).
void sort_by_name(std::vector<DirEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
}

// Whether the folder `id`, opened at `path`, still stands in `parent` by its name, asked of the
// parent: for a folder its reader may list but not search, whose ".." cannot be looked up.
bool stands_in(const std::string& path, const FileId& id, const FileId& parent) {
  const std::optional<std::string> above_path = parent_folder(path);
  if (!above_path) return false;
  const auto above = open_folder(*above_path);
  if (!above.ok() || above->id != parent) return false;
  return folder_id_in(*above, std::string(last_component(path))) == id;
}

// Lists the folder at `path`, found in the folder `parent`, as the walk lists every folder
// below its start: no link followed, not even one a colleague put in the place of a folder
// above it since that folder was listed, which the last name's O_NOFOLLOW alone would follow
// (to a folder outside the tree, perhaps). The folder opened must still stand in `parent`,
// as its ".." tells (across a bind mount too: ".." leaves a mount for the folder it is
// mounted in); one that does not, moved away since or reached through a link, is not listed.
Result<OpenListing> list_below(const std::string& path, const FileId& parent) {
  auto listed = list_folder_open(path, FinalLink::refuse);
  if (!listed.ok()) return listed;
  struct stat above {};
  if (::fstatat(listed->folder.get(), "..", &above, AT_SYMLINK_NOFOLLOW) != 0) {
    // A folder listed but not searchable is asked after by its name in its parent instead.
    const int error = errno;
    if (error == EACCES && stands_in(path, listed->listing.id, parent)) return listed;
    return os_error(error);
  }
  if ((FileId{above.st_dev, above.st_ino}) != parent) {
    return Error{"The folder " + path + " is no longer where it was found.", ENOENT};
  }
  return listed;
}

// Folders listed by a few threads ahead of the walk. The walk tells each folder it will enter
// as it learns of it, in the order of its pending stack, and takes each listing when it gets
// there: ready, or waited for while a thread lists it, or listed by the walk itself where no
// thread has begun it, or where a thread could not list it (out of descriptors, say: the walk
// alone says a folder could not be listed). The threads take the folder the walk will reach
// soonest first, and stop while most_open() listings wait to be taken or are under way,
// each holding its folder open.
class ListingsAhead {
 public:
  struct Slot {
    Slot(std::string path_, const FileId& parent_) : path(std::move(path_)), parent(parent_) {}
    enum class State { waiting, listing, listed, taken };
    std::string path;
    FileId parent;  // the folder it was found in
    State state = State::waiting;
    std::optional<Result<OpenListing>> result;  // sorted by name; set once `listed`
  };

  ListingsAhead(unsigned threads, std::size_t most_open)
      : threads_(threads), most_open_(most_open) {}

  // How many listings may be held at once, waiting or under way, each holding a descriptor:
  // `wanted`, and an eighth of a low limit (a service started with `ulimit -n 32`, say). A few
  // keep the threads well ahead of the walk, which waits for them each time it takes one.
  // None: nothing is listed ahead.
  static std::size_t most_open(std::size_t wanted) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return wanted;
    }
    return std::min<std::size_t>(wanted, static_cast<std::size_t>(limit.rlim_cur / 8));
  }
  ~ListingsAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  ListingsAhead(const ListingsAhead&) = delete;
  ListingsAhead& operator=(const ListingsAhead&) = delete;

  // The folder at `path`, below the walk's start, will be entered: the one told last soonest.
  // The threads hear of it at the next wake().
  std::shared_ptr<Slot> tell(std::string path, const FileId& parent) {
    auto slot = std::make_shared<Slot>(std::move(path), parent);
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(slot);
    return slot;
  }

  // Sets the threads to the folders told since the last wake(): one call for all the
  // subfolders of a folder, not one wake-up each.
  void wake() {
    if (workers_.empty()) {
      for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { work(); });
    }
    room_.notify_all();
  }

  // The listing of `slot`'s folder, taken once, by the walk.
  Result<OpenListing> take(Slot& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (slot.state == Slot::State::waiting) {
      slot.state = Slot::State::taken;
      lock.unlock();
      return list_here(slot);
    }
    if (slot.state != Slot::State::listed) {
      walk_waits_ = true;
      listed_.wait(lock, [&] { return slot.state == Slot::State::listed; });
      walk_waits_ = false;
    }
    slot.state = Slot::State::taken;
    // A thread waits for room only while the listings held are at the most.
    const bool was_full = ready_ + listing_ >= most_open_;
    --ready_;
    std::erase_if(held_, [&](const std::shared_ptr<Slot>& held) { return held.get() == &slot; });
    Result<OpenListing> result = std::move(*slot.result);
    slot.result.reset();
    lock.unlock();
    if (was_full) room_.notify_one();
    if (!result.ok()) return list_here(slot);
    return result;
  }

  // A folder the walk lists itself. Out of descriptors, it takes back those the listings
  // waiting ahead hold, and nothing more is listed ahead of it: the walk alone would have had
  // them, and a folder it could then have listed must not be counted unreadable.
  Result<OpenListing> list_here(const Slot& slot) {
    auto listed = list_sorted(slot);
    if (listed.ok() || (listed.error().os_errno != EMFILE && listed.error().os_errno != ENFILE)) {
      return listed;
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      starved_ = true;
      walk_waits_ = true;
      listed_.wait(lock, [&] { return listing_ == 0; });
      walk_waits_ = false;
      // Each is listed again by the walk when it gets there, as one no thread has begun.
      for (const std::shared_ptr<Slot>& held : held_) {
        held->result.reset();
        held->state = Slot::State::waiting;
        --ready_;
      }
      held_.clear();
    }
    return list_sorted(slot);
  }

  static Result<OpenListing> list_sorted(const Slot& slot) {
    auto listed = list_below(slot.path, slot.parent);
    if (listed.ok()) sort_by_name(listed->listing.entries);
    return listed;
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      room_.wait(lock, [&] {
        return stopping_ || (!starved_ && !jobs_.empty() && ready_ + listing_ < most_open_);
      });
      if (stopping_) return;
      std::shared_ptr<Slot> slot = std::move(jobs_.back());
      jobs_.pop_back();
      if (slot->state != Slot::State::waiting) continue;  // the walk listed it itself
      slot->state = Slot::State::listing;
      ++listing_;
      lock.unlock();
      Result<OpenListing> listed = list_sorted(*slot);
      lock.lock();
      if (listed.ok()) held_.push_back(slot);
      slot->result.emplace(std::move(listed));
      slot->state = Slot::State::listed;
      ++ready_;
      --listing_;
      if (walk_waits_) listed_.notify_all();
    }
  }

  const unsigned threads_;
  const std::size_t most_open_;
  std::vector<std::thread> workers_;  // started at the first folder told
  std::mutex mutex_;
  std::condition_variable room_;             // a job told, a listing taken, or stopping
  std::condition_variable listed_;           // a listing ready, or the last one being made
  std::vector<std::shared_ptr<Slot>> jobs_;  // the soonest last
  std::size_t ready_ = 0;                    // listed, not yet taken
  std::size_t listing_ = 0;                  // being listed by a thread
  std::vector<std::shared_ptr<Slot>> held_;  // listed, holding their folders open
  bool walk_waits_ = false;                  // for a listing, or for the last under way
  bool starved_ = false;                     // out of descriptors: nothing more is listed ahead
  bool stopping_ = false;
};

}  // namespace

std::uint64_t walk_tree(const std::string& folder, const WalkFilter& keep,
                        const std::function<void(WalkEntry entry)>& on_entry) {
  WalkHooks hooks;
  hooks.on_entry = on_entry;
  return walk_tree(folder, keep, hooks);
}

std::uint64_t walk_tree(const std::string& folder, const WalkFilter& keep, const WalkHooks& hooks) {
  std::uint64_t unreadable = 0;
  std::set<FileId> entered;  // a bind mount can show one folder twice
  struct Pending {
    std::string path;
    bool is_start;
    FileId parent;                               // the folder it was found in, below the start
    std::shared_ptr<ListingsAhead::Slot> ahead;  // where the folder is listed ahead
  };
  std::optional<ListingsAhead> ahead;
  if (const std::size_t most_open = ListingsAhead::most_open(hooks.list_ahead_open);
      hooks.list_ahead > 0 && !hooks.on_folder_entered && most_open > 0) {
    ahead.emplace(hooks.list_ahead, most_open);
  }
  std::vector<Pending> pending{{folder, true, {}, nullptr}};
  std::vector<std::string> subfolders;
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    if (hooks.on_folder_entered) {
      const FolderEntry entry = hooks.on_folder_entered(next.path);
      if (entry == FolderEntry::stop) break;
      if (entry == FolderEntry::pass_over) continue;
    }
    // The starting folder may be reached through a link (unless the caller refuses that);
    // below it nothing is followed (list_below).
    auto listed = next.ahead      ? ahead->take(*next.ahead)
                  : next.is_start ? list_folder_open(next.path, hooks.start_link)
                                  : list_below(next.path, next.parent);
    if (!listed.ok()) {
      ++unreadable;
      continue;
    }
    FolderListing& listing = listed->listing;
    if (!entered.insert(listing.id).second) continue;
    if (!next.ahead) sort_by_name(listing.entries);
    if (hooks.on_folder_listed) hooks.on_folder_listed(next.path, *listed);
    listed->folder = Fd();  // what the caller did not take: the walk holds no folder open
    subfolders.clear();
    for (DirEntry& entry : listing.entries) {
      if (is_hidden_name(entry.name)) continue;
      if (entry.kind == EntryType::link) {
        std::string path = join_path(next.path, entry.name);
        if (is_folder(path)) {
          // A folder's door, judged as the folder it opens: an ignored folder's link is
          // ignored too.
          if (hooks.on_linked_folder && keep(entry.name, EntryType::folder)) {
            const std::size_t name_at = path.size() - entry.name.size();
            hooks.on_linked_folder(WalkEntry{std::move(path), name_at, EntryType::link});
          }
          continue;
        }
      }
      if (!keep(entry.name, entry.kind)) continue;
      std::string path = join_path(next.path, entry.name);
      if (entry.is_folder) {
        subfolders.push_back(std::move(path));
      } else {
        const std::size_t name_at = path.size() - entry.name.size();
        if (hooks.on_entry) hooks.on_entry(WalkEntry{std::move(path), name_at, entry.kind});
      }
    }
    // The last one pushed is listed next: subfolders go on in reverse name order.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
      std::shared_ptr<ListingsAhead::Slot> slot;
      if (ahead) slot = ahead->tell(*it, listing.id);
      pending.push_back({std::move(*it), false, listing.id, std::move(slot)});
    }
    if (ahead && !subfolders.empty()) ahead->wake();
  }
  return unreadable;
}

std::vector<std::string> walk_files(const std::string& folder, const WalkFilter& keep) {
  std::vector<std::string> files;
  walk_tree(folder, keep, [&](WalkEntry entry) { files.push_back(std::move(entry.path)); });
  return files;
}

std::vector<std::string> list_folder_files(const std::string& folder, const WalkFilter& keep) {
  std::vector<std::string> files;
  auto listing = list_folder(folder, FinalLink::follow);
  if (!listing.ok()) return files;
  sort_by_name(listing->entries);
  for (const DirEntry& entry : listing->entries) {
    if (entry.is_folder || is_hidden_name(entry.name) || !keep(entry.name, entry.kind)) continue;
    std::string path = join_path(folder, entry.name);
    if (entry.kind == EntryType::link && is_folder(path)) continue;
    files.push_back(std::move(path));
  }
  return files;
}

}  // namespace dravolint::platform
