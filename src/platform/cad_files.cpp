#include "platform/cad_files.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <variant>

#include "platform/path_text.h"
#include "text/unicode.h"

namespace dravolint::platform {
namespace {

// The folders one batch keeps watched at most; the one asked about longest ago makes room.
// Well below the per-user limit, which the folder watch shares.
constexpr std::size_t kWatchedAtMost = 256;
// What one read of the kernel's notes takes at most before the next.
constexpr std::size_t kNotesAtOnce = 256 * 1024;

bool ends_with_folded(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         text::ascii_iequals(name.substr(name.size() - suffix.size()), suffix);
}

bool is_cad_lock_name(std::string_view name) {
  // Asked of every name a scan lists: most end in neither, which their last byte tells.
  if (name.empty() || (name.back() != 'l' && name.back() != 'L' && name.back() != '2')) {
    return false;
  }
  return ends_with_folded(name, ".dwl") || ends_with_folded(name, ".dwl2");
}

// A name as two spellings of it are compared: composed, then lower-cased.
std::string folded(std::string_view name) {
  return text::to_lower(text::to_nfc(name));
}

// Adds `name` to a folder's lock-like names, once.
void add_name(std::multimap<std::string, std::string>& names, std::string name) {
  std::string key = folded(name);
  const auto [first, last] = names.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == name) return;
  }
  names.emplace(std::move(key), std::move(name));
}

// The folder's change time, which every name made, removed or renamed in it moves; zero when
// it cannot be read, which matches no real time and so lists the folder again.
struct timespec change_time(const OpenFolder& folder) {
  struct stat st {};
  if (::fstat(folder.fd.get(), &st) != 0) return {};
  return st.st_ctim;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool is_lock_or_autosave_name(std::string_view name) {
  if (name.size() >= 2 && name.substr(0, 2) == "~$") return true;
  return is_cad_lock_name(name) || ends_with_folded(name, ".sv$");
}

namespace {

// Whether CAD keeps a lock beside a file of this name: a drawing of its own formats.
bool takes_cad_lock(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kDrawings = {"dwg", "dxf", "dwt", "dws"};
  const std::string_view ext = extension_of(name);
  bool drawing = false;
  for (std::string_view d : kDrawings) drawing = drawing || text::ascii_iequals(ext, d);
  return drawing;
}

}  // namespace

std::vector<std::string> cad_lock_names(std::string_view name) {
  if (!takes_cad_lock(name)) return {};
  const std::string_view ext = extension_of(name);
  const std::string stem(name.substr(0, name.size() - ext.size() - 1));
  return {stem + ".dwl", stem + ".dwl2"};
}

ListedLocks::ListedLocks(const std::vector<DirEntry>& entries) {
  for (const DirEntry& entry : entries) {
    if (entry.kind == EntryType::file && is_cad_lock_name(entry.name)) {
      locks_.emplace(folded(entry.name), entry.name);
    }
  }
}

std::vector<std::string> ListedLocks::of(std::string_view name) const {
  std::vector<std::string> found;
  if (locks_.empty()) return found;  // the usual case: no lock in the folder
  for (const std::string& lock : cad_lock_names(name)) {
    const auto [first, last] = locks_.equal_range(folded(lock));
    for (auto it = first; it != last; ++it) found.push_back(it->second);
  }
  return found;
}

std::optional<std::string> CadLocks::beside(const OpenFolder& folder, std::string_view name) {
  if (!takes_cad_lock(name)) return std::nullopt;
  const Listed& listed = current(folder);
  // A watched folder that lists no lock has none to ask about (below): its lock names are not
  // even spelled out, as an apply asks this of every file it moves.
  if (listed.watch >= 0 && listed.names.empty()) return std::nullopt;
  const std::vector<std::string> locks = cad_lock_names(name);
  // Unwatched, the usual spelling is asked now: CAD may have opened the drawing a moment ago
  // on another machine. A watched folder's names are up to date already: the kernel queued
  // the note of a lock made here before its maker's call returned, and current() read it.
  if (listed.watch < 0) {
    for (const std::string& lock : locks) {
      if (is_regular_file_in(folder, lock)) return lock;
    }
  }
  if (listed.names.empty()) return std::nullopt;  // the usual case: no lock in the folder
  for (const std::string& lock : locks) {
    const auto [first, last] = listed.names.equal_range(folded(lock));
    for (auto it = first; it != last; ++it) {
      // Still there, and still a file: a lock deleted since it was seen holds nothing.
      if (is_regular_file_in(folder, it->second)) return it->second;
    }
  }
  return std::nullopt;
}

CadLocks::Listed& CadLocks::current(const OpenFolder& folder) {
  ++questions_;
  take_notes();
  auto found = listed_.find(folder.id);
  if (found == listed_.end()) {
    found = listed_.emplace(folder.id, Listed{}).first;
    list(folder, found->second);
  } else if (found->second.stale ||
             (found->second.watch < 0 && !same_time(change_time(folder), found->second.changed))) {
    list(folder, found->second);
  }
  found->second.asked = questions_;
  return found->second;
}

void CadLocks::list(const OpenFolder& folder, Listed& listed) {
  // Watched, or its change time taken, before the listing: a lock made while the folder is
  // listed is then seen at the next question, whether or not the listing holds it.
  if (listed.watch < 0 && !watch(folder, listed)) listed.changed = change_time(folder);
  listed.names.clear();
  if (auto listing = list_open_folder(folder); listing.ok()) {
    for (DirEntry& entry : listing->entries) {
      if (entry.kind != EntryType::file || !is_cad_lock_name(entry.name)) continue;
      add_name(listed.names, std::move(entry.name));
    }
  }
  listed.stale = false;
}

bool CadLocks::watch(const OpenFolder& folder, Listed& listed) {
  if (!notes_tried_) {
    notes_tried_ = true;
    if (auto opened = Inotify::open(); opened.ok()) notes_.emplace(std::move(opened.value()));
  }
  if (!notes_) return false;
  // The folder held open, named through its descriptor: whatever its path names by now.
  const std::string held = "/proc/self/fd/" + std::to_string(folder.fd.get());
  if (changes_can_bypass_inotify(held)) return false;
  if (watched_.size() >= kWatchedAtMost) {
    auto oldest = listed_.end();
    for (auto it = listed_.begin(); it != listed_.end(); ++it) {
      if (it->second.watch >= 0 &&
          (oldest == listed_.end() || it->second.asked < oldest->second.asked)) {
        oldest = it;
      }
    }
    if (oldest != listed_.end()) {
      notes_->remove(oldest->second.watch);
      watched_.erase(oldest->second.watch);
      listed_.erase(oldest);  // listed and watched anew if it is asked about again
    }
  }
  // Told only of names arriving: the batch's own renames, most of a folder's changes, then
  // cost one record each, not two.
  const AddedWatch added =
      notes_->add_folder(held, FinalLink::follow, FolderEvents::names_arriving);
  if (!std::holds_alternative<int>(added)) return false;
  const int wd = std::get<int>(added);
  if (auto same = watched_.find(wd); same != watched_.end() && same->second != folder.id) {
    // One folder known under another identity before: it is listed under this one now.
    if (auto other = listed_.find(same->second); other != listed_.end()) {
      other->second.watch = -1;
      other->second.stale = true;
    }
  }
  watched_[wd] = folder.id;
  listed.watch = wd;
  return true;
}

void CadLocks::take_notes() {
  if (!notes_ || watched_.empty()) return;
  std::vector<char> buffer;
  for (;;) {
    buffer.clear();
    auto read = notes_->read_available(buffer, kNotesAtOnce);
    if (!read.ok()) {
      // What was missed is unknown: every watched folder is listed again when next asked.
      for (auto& [id, listed] : listed_) listed.stale = true;
      return;
    }
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= buffer.size()) {
      inotify_event head;
      std::memcpy(&head, buffer.data() + at, sizeof head);
      const char* name = buffer.data() + at + sizeof head;
      const std::string_view entry(name, ::strnlen(name, head.len));
      at += sizeof head + head.len;
      if ((head.mask & IN_Q_OVERFLOW) != 0) {
        for (auto& [id, listed] : listed_) listed.stale = true;
        continue;
      }
      const auto folder = watched_.find(head.wd);
      if (folder == watched_.end()) continue;
      const auto listed = listed_.find(folder->second);
      if (listed == listed_.end()) continue;
      if ((head.mask & IN_IGNORED) != 0) {
        // The folder is gone, or no longer watched: listed again if it is asked about.
        listed->second.watch = -1;
        listed->second.stale = true;
        watched_.erase(folder);
        continue;
      }
      if ((head.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && (head.mask & IN_ISDIR) == 0 &&
          is_cad_lock_name(entry)) {
        add_name(listed->second.names, std::string(entry));
      }
    }
    if (read.value() < kNotesAtOnce) return;
  }
}

}  // namespace dravolint::platform
