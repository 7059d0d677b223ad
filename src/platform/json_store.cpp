#include "platform/json_store.h"

#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>

#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "text/utf8.h"

namespace dravolint::platform {

namespace {

std::atomic<std::chrono::milliseconds::rep> g_store_lock_wait{kStoreLockWait.count()};

}  // namespace

std::chrono::milliseconds store_lock_wait() {
  return std::chrono::milliseconds(g_store_lock_wait.load());
}

void set_store_lock_wait(std::chrono::milliseconds wait) {
  g_store_lock_wait.store(wait.count());
}

std::string store_busy_text(const std::string& store_path) {
  const std::size_t slash = store_path.rfind('/');
  const std::string name = slash == std::string::npos ? store_path : store_path.substr(slash + 1);
  return "Another Dravolint window or command is saving " + name +
         ". Try again when it has finished.";
}

Result<FileLock> lock_store(const std::string& store_path) {
  auto lock = FileLock::take(store_path + ".lock", store_lock_wait());
  if (!lock.ok()) {
    const int err = lock.error().os_errno;
    return Error{"couldn't lock " + store_path + ": " + os_error_text(err), err};
  }
  if (!lock->has_value()) return Error{store_busy_text(store_path), EWOULDBLOCK};
  return std::move(**lock);
}

Result<std::string> set_aside_damaged(const std::string& path) {
  const std::string first = path + ".corrupt";
  for (int n = 1; n <= 1000; ++n) {
    const std::string target = n == 1 ? first : first + "." + std::to_string(n);
    if (is_present(target)) continue;
    Status moved = rename_no_replace(path, target);
    if (moved.ok()) return target;
    if (moved.error().os_errno != EEXIST) return moved.error();  // refused for another reason
  }
  return os_error(EEXIST);
}

namespace {

std::atomic<std::size_t> g_store_size_cap{kStoreReadCap};

// A size as a person reads it: whole bytes below a MiB, else MB to one decimal, rounded up
// so a text just past the cap never reads as equal to it.
std::string size_words(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes < kMiB) return std::to_string(bytes) + " bytes";
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
  const std::size_t tenths = (bytes * 10 + kMiB - 1) / kMiB;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// The kept files no answer has named yet, by store path, oldest first.
struct SetAsideNotes {
  std::mutex mutex;
  std::map<std::string, std::deque<SetAsideNote>> kept;
};

SetAsideNotes& set_aside_notes() {
  static SetAsideNotes notes;
  return notes;
}

void note_set_aside(const std::string& store_path, SetAsideNote note) {
  SetAsideNotes& notes = set_aside_notes();
  std::lock_guard<std::mutex> lock(notes.mutex);
  notes.kept[store_path].push_back(std::move(note));
}

std::function<void(const std::string&)>& read_observer() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

}  // namespace

std::optional<SetAsideNote> take_set_aside_notice(const std::string& store_path) {
  SetAsideNotes& notes = set_aside_notes();
  std::lock_guard<std::mutex> lock(notes.mutex);
  const auto found = notes.kept.find(store_path);
  if (found == notes.kept.end()) return std::nullopt;
  SetAsideNote note = std::move(found->second.front());
  found->second.pop_front();
  if (found->second.empty()) notes.kept.erase(found);
  return note;
}

std::optional<std::string> take_set_aside_note(const std::string& store_path) {
  auto note = take_set_aside_notice(store_path);
  if (!note) return std::nullopt;
  return std::move(note->kept);
}

std::size_t store_size_cap() {
  return g_store_size_cap.load();
}

void set_store_size_cap(std::size_t cap) {
  g_store_size_cap.store(cap);
}

void set_store_read_observer(std::function<void(const std::string& path)> observer) {
  read_observer() = std::move(observer);
}

namespace detail {

StoreBytes load_bytes(const std::string& path, bool locked,
                      const std::function<Reading(std::string_view)>& accept,
                      const std::function<Status()>& write_kept, bool any_bytes) {
  using State = StoreBytes::State;
  std::vector<std::string> left_out;
  auto judge = [&]() -> State {
    left_out.clear();
    auto text = read_regular_file(path, store_size_cap());
    if (!text.ok()) {
      // Only a name that holds nothing is missing; a dangling link, a folder, a FIFO or an
      // unreadable file is damaged, since the next save would replace it.
      return is_present(path) ? State::damaged : State::missing;
    }
    if (!any_bytes && !text::is_valid_utf8(text.value())) return State::damaged;
    Reading reading = accept(text.value());
    if (!reading.read) return State::damaged;
    if (reading.left_out.empty()) return State::accepted;
    left_out = std::move(reading.left_out);
    return State::partial;
  };
  auto settled = [](State state) { return state == State::missing || state == State::accepted; };

  StoreBytes bytes;
  bytes.state = judge();
  if (read_observer()) read_observer()(path);
  if (settled(bytes.state)) return bytes;
  std::optional<FileLock> lock;
  if (!locked) {
    auto taken = lock_store(path);
    if (!taken.ok()) {
      bytes.left_out = left_out;
      bytes.lock_held = taken.error().os_errno == EWOULDBLOCK;
      bytes.set_aside_failure = taken.error();
      return bytes;
    }
    lock.emplace(std::move(taken.value()));
    // Another writer may have set the file aside and saved a good one while we waited.
    bytes.state = judge();
    if (settled(bytes.state)) return bytes;
  }
  auto moved = set_aside_damaged(path);
  if (!moved.ok()) {
    bytes.left_out = left_out;
    bytes.set_aside_failure = moved.error();
    return bytes;
  }
  // The records that read take the file's place at once, still under the lock: whatever
  // saves next starts from them, and the unread ones wait whole in the kept file. A failed
  // write leaves no file, which reads as the defaults; the kept file holds everything.
  if (bytes.state == State::partial && write_kept) (void)write_kept();
  bytes.left_out = left_out;
  note_set_aside(path, SetAsideNote{moved.value(), std::move(left_out)});
  bytes.set_aside_path = std::move(moved.value());
  return bytes;
}

Status make_store_folder(const std::string& path) {
  const auto folder = parent_folder(path);
  if (!folder) return Ok{};
  return make_data_folder(*folder);
}

Status save_bytes(const std::string& path, std::string_view text, mode_t mode) {
  // A store written past what a load reads would be set aside as damaged on the next read,
  // taking every record in it out of sight; refused here, the old file stays in use.
  if (const std::size_t cap = store_size_cap(); text.size() > cap) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return Error{"couldn't save " + name + ": it would be " + size_words(text.size()) +
                 ", more than the " + size_words(cap) +
                 " the program can read back, so it was left as it was"};
  }
  if (Status made = make_store_folder(path); !made.ok()) return made;
  return replace_file(path, text, mode);
}

}  // namespace detail
}  // namespace dravolint::platform
