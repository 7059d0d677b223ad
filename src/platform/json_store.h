// platform/json_store.h: the one mechanism behind every JSON file the program keeps
// (settings.json, rulesets.json, and the stores that come after them).
//
// - Load never fails. No file gives the defaults and writes nothing. A file that is not a
//   regular file, cannot be read, is not UTF-8 or does not parse as the store's record is
//   set aside first (settings.json -> settings.json.corrupt, then .corrupt.2, ... never over
//   an earlier copy) and the defaults take its place, so the next save cannot destroy what
//   the user had in it.
// - Every read-modify-write holds the store's lock, the file lock on "<store>.lock", against
//   the other threads and the other processes (the desktop window and dravolint-invoke), so
//   two writers never lose each other's change.
// - Saves go through replace_file: the old file stays whole until the new one replaces it.
// - A store read record by record (a JsonStore made with a ParseKeeping) costs only the
//   records it cannot read (a later version's, a hand edit): the file is set aside whole as
//   above, so nothing is lost, and the records that read are written back in its place at
//   once, under the same lock, so no later save can drop the unread ones unseen. The records
//   left out are named with the kept file. While another writer holds the lock, a read answers
//   the records that read and names those left out, and leaves the file whole where it is.
// - A file that does not read at all while another writer holds the lock stays whole where it
//   is too; the load answers the defaults with the busy words (StoreLoad::unread), so no
//   caller passes the defaults off as what the user saved.
// - A damaged file set aside is noted until a command's answer names it (take_set_aside_note),
//   whichever read met the damage first: the user hears of each kept file once.
// - Nothing is written that a load would refuse: a save whose text passes the size a load
//   reads (store_size_cap) is refused before anything is written, so the file stays as it
//   was and the user's other records are never set aside as damaged.
//
//   platform::JsonStore<Settings> store{path, parse_settings, render_settings, 0600};
//   Settings now = store.load().value;
//   auto saved = store.update([](Settings& s) { s.close_to_tray = true; return Status{Ok{}}; });
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"
#include "result.h"

namespace dravolint::platform {

// Waits for the lock of the store at `store_path`: the file lock on "{store_path}.lock",
// for as long as store_lock_wait() at most, so a holder that never lets go (another program,
// a hung process) cannot hang the command lane behind it. The folder must exist; fails with
// "couldn't lock {store_path}: {system's text}", or, when the wait runs out, with
// store_busy_text(store_path).
Result<FileLock> lock_store(const std::string& store_path);

// The answer of a store whose lock stayed held for the whole wait, in the words the journal
// uses for its own: "Another Dravolint window or command is saving {file name}. Try again
// when it has finished."
std::string store_busy_text(const std::string& store_path);

// How long a store waits for its lock: as long as the journal waits for its own (5 s).
inline constexpr std::chrono::milliseconds kStoreLockWait{5000};
std::chrono::milliseconds store_lock_wait();

// For tests: shortens (or restores, with kStoreLockWait) the wait of every store in the
// process, so a held lock can be shown without waiting the whole time each time.
void set_store_lock_wait(std::chrono::milliseconds wait);

// Moves the damaged store at `path` to the first free one of "{path}.corrupt",
// "{path}.corrupt.2", ... without ever replacing anything. Returns where it went.
Result<std::string> set_aside_damaged(const std::string& path);

// Where the damaged file of the store at `store_path` went, when this process set one aside
// that no answer has named yet; the note is gone once taken, so the next answer says nothing.
// A command that answers with a store's contents takes its note (app::with_set_aside), since
// the read that set the file aside may have been another's: the shell's start-up read of the
// settings, a search reading the marks, an update. Several notes are taken oldest first.
std::optional<std::string> take_set_aside_note(const std::string& store_path);

// As take_set_aside_note, with the records left out of the store when the file was read in
// part (each named as the store names it, e.g. a standard's name); none when it was not read
// at all.
struct SetAsideNote {
  std::string kept;
  std::vector<std::string> left_out;
};
std::optional<SetAsideNote> take_set_aside_notice(const std::string& store_path);

// The most a store's file may hold: a load reads no more and a save writes no more.
std::size_t store_size_cap();

// For tests: lowers (or restores, with kStoreReadCap) the cap of every store in the process,
// so a store's limit can be shown without writing 64 MiB. Set it while no store is in use.
void set_store_size_cap(std::size_t cap);

namespace detail {

// What a store's parser made of its text: nothing (damaged), or a record with the names of
// the records it had to leave out (none: the text read whole).
struct Reading {
  bool read = false;
  std::vector<std::string> left_out;
};

// What reading a store's bytes found.
struct StoreBytes {
  // partial: read with records left out; set aside like a damaged file, and what was read
  // written back in its place.
  enum class State { missing, accepted, partial, damaged } state = State::missing;
  std::vector<std::string> left_out;          // partial: the records left out
  std::optional<std::string> set_aside_path;  // where a damaged or partly read file went
  std::optional<Error> set_aside_failure;     // why a damaged file is still in place
  bool lock_held = false;                     // another writer held the lock for the whole wait
};

// Reads the store and hands readable UTF-8 text to `accept`. A damaged or partly read file is
// set aside under the store's lock (taken here unless `locked`), judged again first in case
// another writer has just replaced it; a partly read one is then replaced by `write_kept`
// (what the last `accept` read), still under the lock.
// With `any_bytes`, text that is not UTF-8 is handed to `accept` too, which judges it (a store
// read member by member leaves out only the members such bytes stand in).
StoreBytes load_bytes(const std::string& path, bool locked,
                      const std::function<Reading(std::string_view)>& accept,
                      const std::function<Status()>& write_kept = {}, bool any_bytes = false);

// Makes the store's folder (0700) and writes `text` whole. Fails, writing nothing, when the
// text is longer than store_size_cap(): "couldn't save {file name}: it would be {size}, more
// than the {cap} the program can read back, so it was left as it was"; otherwise with
// "create data dir: {}" or the writer's text.
Status save_bytes(const std::string& path, std::string_view text, mode_t mode);

// Makes the store's folder (0700): "create data dir: {}".
Status make_store_folder(const std::string& path);

}  // namespace detail

// For tests: `observer` runs with the store's path after every read of a store's file, before
// anything that follows the read, until another observer (or none, when empty) replaces it.
// It lets a test put another writer between a read and a write. Set it while no store is in
// use.
void set_store_read_observer(std::function<void(const std::string& path)> observer);

template <typename T>
struct StoreLoad {
  T value;
  std::optional<std::string> set_aside_path;  // where a damaged file was moved, if one was
  // Records of a partly read file left out: with set_aside_path, of the file set aside; without
  // it, of the file left in place for now (its lock held by another writer), which the next
  // read that can take the lock sets aside.
  std::vector<std::string> left_out;
  // A file that did not read at all, left whole in place because another writer held its
  // lock for the whole wait: store_busy_text. `value` is then the defaults, which the user
  // never saved; the next read that can take the lock sets the file aside.
  std::optional<Error> unread;
};

// A store's record read record by record: what read, and the records left out, each named.
template <typename T>
struct KeptRead {
  T value;
  std::vector<std::string> left_out;
};

template <typename T>
class JsonStore {
 public:
  using Parse = std::function<Result<T>(std::string_view)>;
  using ParseKeeping = std::function<Result<KeptRead<T>>(std::string_view)>;
  using Render = std::function<std::string(const T&)>;
  using Defaults = std::function<T()>;

  JsonStore(std::string path, Parse parse, Render render, Defaults defaults, mode_t mode = 0600)
      : JsonStore(std::move(path), keeping_all(std::move(parse)), std::move(render),
                  std::move(defaults), mode) {}
  // A store whose parser keeps the records that read and names the others.
  JsonStore(std::string path, ParseKeeping parse, Render render, Defaults defaults,
            mode_t mode = 0600)
      : path_(std::move(path)),
        parse_(std::move(parse)),
        render_(std::move(render)),
        defaults_(std::move(defaults)),
        mode_(mode) {}

  const std::string& path() const { return path_; }

  // Hands the parser text that is not UTF-8 too, for it to judge, rather than setting such a
  // file aside whole: for a parser that leaves out only the records the bytes stand in, and
  // keeps them as written.
  void let_parser_judge_bytes() { any_bytes_ = true; }

  // The stored record, or the defaults (see the top of this file).
  StoreLoad<T> load() const { return load_impl(false).first; }

  // Writes `value` whole, without the lock: for callers that hold it or own the file. Fails
  // on a text past store_size_cap() (see save_bytes), the file left as it was.
  Status save(const T& value) const { return detail::save_bytes(path_, render_(value), mode_); }

  // Loads, lets `change` edit the record and saves it, all under the store's lock. When
  // `change` fails nothing is written and its error comes back; so does the lock's, the
  // folder's ("create data dir: {}") or the writer's. A damaged file that could not be set
  // aside is never overwritten: "couldn't set aside the damaged {path}: {}".
  Result<T> update(const std::function<Status(T&)>& change) const {
    return update_if_changed([&change](T& value) -> Result<bool> {
      if (Status changed = change(value); !changed.ok()) return changed.error();
      return true;
    });
  }

  // As update, but `change` answers whether it changed the record: when it did not, nothing
  // is written and the record as read under the lock comes back.
  Result<T> update_if_changed(const std::function<Result<bool>(T&)>& change) const {
    if (Status made = detail::make_store_folder(path_); !made.ok()) return made.error();
    auto lock = lock_store(path_);
    if (!lock.ok()) return lock.error();
    auto [loaded, failure] = load_impl(true);
    if (failure) {
      return Error{"couldn't set aside the damaged " + path_ + ": " + failure->text,
                   failure->os_errno};
    }
    auto changed = change(loaded.value);
    if (!changed.ok()) return changed.error();
    if (!changed.value()) return std::move(loaded.value);
    if (Status saved = save(loaded.value); !saved.ok()) return saved.error();
    return std::move(loaded.value);
  }

 private:
  static ParseKeeping keeping_all(Parse parse) {
    return [parse = std::move(parse)](std::string_view text) -> Result<KeptRead<T>> {
      auto result = parse(text);
      if (!result.ok()) return result.error();
      return KeptRead<T>{std::move(result.value()), {}};
    };
  }

  std::pair<StoreLoad<T>, std::optional<Error>> load_impl(bool locked) const {
    using State = detail::StoreBytes::State;
    std::optional<T> parsed;
    const detail::StoreBytes bytes = detail::load_bytes(
        path_, locked,
        [&](std::string_view text) {
          parsed.reset();
          auto result = parse_(text);
          if (!result.ok()) return detail::Reading{};
          parsed.emplace(std::move(result->value));
          return detail::Reading{true, std::move(result->left_out)};
        },
        [&]() { return save(*parsed); }, any_bytes_);
    if (bytes.state == State::accepted) {
      return {StoreLoad<T>{std::move(*parsed), std::nullopt, {}, std::nullopt}, std::nullopt};
    }
    if (bytes.state == State::partial && bytes.set_aside_path) {
      return {StoreLoad<T>{std::move(*parsed), bytes.set_aside_path, bytes.left_out, std::nullopt},
              std::nullopt};
    }
    // A partly read file left in place (another writer holds the lock, or the move was
    // refused) is read all the same: the records that read, those left out named, never the
    // defaults unsaid. It waits whole for a reader that can set it aside.
    if (bytes.state == State::partial && !locked) {
      return {StoreLoad<T>{std::move(*parsed), std::nullopt, bytes.left_out, std::nullopt},
              bytes.set_aside_failure};
    }
    // A file that did not read, left in place while another writer holds the lock: the
    // defaults, said to be no reading of it.
    if (bytes.state == State::damaged && !locked && bytes.lock_held) {
      return {StoreLoad<T>{defaults_(), std::nullopt, {}, bytes.set_aside_failure},
              bytes.set_aside_failure};
    }
    // A partly read file that could not be set aside counts as damaged to a change: nothing
    // may be saved over it.
    return {StoreLoad<T>{defaults_(), bytes.set_aside_path, {}, std::nullopt},
            bytes.set_aside_failure};
  }

  std::string path_;
  ParseKeeping parse_;
  Render render_;
  Defaults defaults_;
  mode_t mode_;
  bool any_bytes_ = false;
};

}  // namespace dravolint::platform
