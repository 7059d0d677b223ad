#include "audit/scan.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "json/writer.h"
#include "platform/cad_files.h"
#include "platform/fs.h"
#include "platform/large_buffer.h"
#include "platform/link_move.h"
#include "platform/move_holds.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "records/record_io.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::audit {
namespace {

void send_progress(records::EventSink& events, const char* phase, std::uint64_t done,
                   std::uint64_t total) {
  events.emit("scan:progress",
              records::serialize_scan_progress(records::ScanProgress{phase, done, total}));
}

// Files are judged in chunks of this many, in walk order: small, so that the answers
// waiting to be taken in order hold little memory, and large enough that handing one to a
// thread costs nothing next to judging it.
constexpr std::size_t kChunk = 256;
// Until this many files are found the names are judged on the calling thread alone, after
// the walk; from then on evaluator threads judge each chunk as soon as the walk has filled
// it, while the walk goes on.
constexpr std::size_t kParallelFrom = 8000;
// Threads listing folders ahead of the walk: the listings (the kernel's reading of each folder
// and their sorting) then cost the walk, which the whole scan waits for, nothing but what it
// does with each entry.
constexpr unsigned kListAhead = 2;
// Key names, quotes, commas and the status of one proposal beside its texts.
constexpr std::size_t kProposalOverhead = 64;
// A generous allowance for a reason: most are far shorter.
constexpr std::size_t kReasonAllowance = 128;
// The room kept for the answer while the walk is still finding files and its size cannot be
// guessed yet: address space only, since pages never written cost no memory. A larger
// answer waits for the end of the walk and is then moved once into a buffer of its size.
constexpr std::size_t kAnswerRoomDuringWalk = std::size_t{512} << 20;

void append_uint(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, written.ptr);
}

// The descriptor the walk listed a folder from, kept for the questions of renames in it (see
// Folder::rename_facts), with the attributes the listing's statx told of it: the folder is
// opened once, for its listing, and never again. Counted in `held` while it is kept, so that
// a scan holds few folders open at a time (see Scanner::listed).
class KeptFolder {
 public:
  KeptFolder() = default;
  KeptFolder(platform::OpenListing& listed, std::atomic<std::size_t>& held)
      : folder_(std::move(listed.folder)),
        attributes_(listed.attributes),
        attributes_mask_(listed.attributes_mask),
        held_(&held) {
    held.fetch_add(1, std::memory_order_relaxed);
  }
  KeptFolder(KeptFolder&& other) noexcept
      : folder_(std::move(other.folder_)),
        attributes_(other.attributes_),
        attributes_mask_(other.attributes_mask_),
        held_(std::exchange(other.held_, nullptr)) {}
  KeptFolder& operator=(KeptFolder&& other) noexcept {
    if (this != &other) {
      let_go();
      folder_ = std::move(other.folder_);
      attributes_ = other.attributes_;
      attributes_mask_ = other.attributes_mask_;
      held_ = std::exchange(other.held_, nullptr);
    }
    return *this;
  }
  ~KeptFolder() { let_go(); }

  // The folder's rename facts, asked of the descriptor kept (which they hold from then on,
  // still counted here until let_go), or of its path where none was kept.
  platform::FolderRenameFacts facts(const std::string& path) {
    if (!folder_.valid()) return platform::FolderRenameFacts(path);
    return platform::FolderRenameFacts(path, std::move(folder_), attributes_, attributes_mask_);
  }

  // The descriptor is no longer held, here or by the facts asked of it.
  void let_go() {
    folder_ = platform::Fd();
    if (held_ != nullptr) std::exchange(held_, nullptr)->fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  platform::Fd folder_;
  std::uint64_t attributes_ = 0;
  std::uint64_t attributes_mask_ = 0;
  std::atomic<std::size_t>* held_ = nullptr;
};

// What the walk's listing of a folder says of the renames in it: the CAD locks beside its
// drawings and every name it holds (each followed by a NUL, which no name holds), to tell
// which new names are taken, and the folder as the walk opened it.
struct FolderHolds {
  platform::ListedLocks locks;
  std::string names;
  std::size_t count = 0;  // of the names
  KeptFolder kept;
};

// The key two names of one folder clash by: the same in any letter case and either Unicode
// spelling, as a share that folds case, or a Mac, sees them. An ASCII name has one spelling
// only, so its key is the name with A-Z read as a-z: it is never written out (most names are
// ASCII, and a folder's names are keyed in full), only compared so.
class ClashKey {
 public:
  explicit ClashKey(std::string_view name) : text_(name) {
    // An ASCII name is hashed as it is read; the first byte that is not ASCII sends the name
    // to be folded in full.
    if (const std::optional<std::uint64_t> h = lowered_hash(name, /*ascii_only=*/true)) {
      hash_ = *h;
      return;
    }
    folded_ = text::to_lower(text::to_nfc(name));
    text_ = folded_;
    lower_ = false;
    hash_ = *lowered_hash(folded_, /*ascii_only=*/false);
  }
  // A copy's text would still be the original's.
  ClashKey(const ClashKey&) = delete;
  ClashKey& operator=(const ClashKey&) = delete;

  // Whether two keys are one: their texts, as written out, are the same.
  friend bool operator==(const ClashKey& a, const ClashKey& b) {
    if (a.hash_ != b.hash_ || a.text_.size() != b.text_.size()) return false;
    for (std::size_t i = 0; i < a.text_.size(); ++i) {
      if (a.at(i) != b.at(i)) return false;
    }
    return true;
  }

  // A hash of the key as written out: equal keys hash alike.
  std::uint64_t hash() const { return hash_; }

 private:
  static constexpr std::uint64_t kHashStart = 14695981039346656037ull;
  static constexpr std::uint64_t kHashStep = 1099511628211ull;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

  // A hash of `text` with its A-Z read as a-z, eight bytes at a time (every name of a folder
  // with a fix is hashed); none when `ascii_only` and a byte is not ASCII. Each byte below
  // 0x80 is A-Z when adding 0x3F to it reaches 0x80 and adding 0x25 does not.
  static std::optional<std::uint64_t> lowered_hash(std::string_view text, bool ascii_only) {
    std::uint64_t h = kHashStart;
    for (std::size_t at = 0; at < text.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, std::min<std::size_t>(8, text.size() - at));
      const std::uint64_t high = word & kHighBits;
      if (ascii_only && high != 0) return std::nullopt;
      const std::uint64_t low = word & ~kHighBits;
      const std::uint64_t from_a = low + 0x3F3F3F3F3F3F3F3Full;
      const std::uint64_t past_z = low + 0x2525252525252525ull;
      const std::uint64_t upper = from_a & ~past_z & ~high & kHighBits;
      h = (h ^ (word | (upper >> 2))) * kHashStep;
    }
    return h;
  }

  char at(std::size_t i) const { return lower_ ? text::ascii_lower_char(text_[i]) : text_[i]; }

  std::string_view text_;  // the name itself (read lower-cased), or folded_
  bool lower_ = true;
  std::string folded_;  // the key written out, for a name that is not ASCII
  std::uint64_t hash_ = 0;
};

struct Folder {
  Folder(std::string path_, bool is_utf8_, FolderHolds holds_)
      : path(std::move(path_)), is_utf8(is_utf8_), holds(std::move(holds_)) {}

  // The name, as listed, of an entry other than `self` that clashes with `name`: the first in
  // listing order. The folder's names are keyed once, on the first question, by whichever
  // thread asks it: most folders hold no fix and never pay for it. They are kept by their
  // keys' hashes, so keying a name writes out nothing but a name that is not ASCII, and only a
  // name whose hash matches is keyed again to be compared. A thread that asks while another
  // is keying the folder never waits for it: it compares the names in turn.
  std::optional<std::string_view> clashing(std::string_view self, std::string_view name) const {
    const ClashKey key(name);
    int state = keyed_state_.load(std::memory_order_acquire);
    if (state == kUnkeyed &&
        keyed_state_.compare_exchange_strong(state, kKeying, std::memory_order_acq_rel)) {
      key_names();
      keyed_state_.store(kKeyed, std::memory_order_release);
      state = kKeyed;
    }
    const std::string_view names = holds.names;
    if (state != kKeyed) {
      for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        const std::string_view other = names.substr(at, end - at);
        if (other != self && ClashKey(other) == key) return other;
        at = end + 1;
      }
      return std::nullopt;
    }
    auto it = std::lower_bound(keyed_.begin(), keyed_.end(), Keyed{key.hash(), 0, 0});
    for (; it != keyed_.end() && it->hash == key.hash(); ++it) {
      const std::string_view other = names.substr(it->at, it->size);
      if (other != self && ClashKey(other) == key) return other;
    }
    return std::nullopt;
  }

  // What the system says of renames in the folder: whether it refuses a change of names
  // there, and whether its disk says of its files whether the system holds them (a share or
  // a tmpfs does not: nothing is asked of its files). Asked once, by the first evaluator
  // thread that judges a row of the folder, never by the walk: a folder whose names all
  // comply is never asked, and the walk, which the whole scan waits for, asks nothing but
  // its listing. They are asked of the descriptor the walk listed the folder from, where it
  // was kept, whose flags its listing's statx told already: the folder is opened and statx'd
  // once, not again for these questions. The folder is then held open until its last file is
  // judged, so that each fix's own hold is asked by its name in it.
  const platform::FolderRenameFacts& rename_facts() const {
    std::call_once(facts_asked_, [this] { facts_ = holds.kept.facts(path); });
    return facts_;
  }

  // The files of the folder still to judge: the walk adds those it has found before it hands
  // them on, and holds one more of its own until it has passed the folder; the evaluators
  // take off those they have judged. Whoever takes the last lets the folder go: its
  // descriptor, its names and their keys, which nothing asks for again.
  void expect(std::size_t files) { unjudged_.fetch_add(files, std::memory_order_relaxed); }
  void judged(std::size_t files) {
    if (unjudged_.fetch_sub(files, std::memory_order_acq_rel) == files) let_go();
  }

  std::string path;
  bool is_utf8 = false;
  mutable FolderHolds holds;  // its kept folder is taken by the first to ask rename_facts

 private:
  mutable std::once_flag facts_asked_;
  mutable platform::FolderRenameFacts facts_;  // read once facts_asked_ is done
  std::atomic<std::size_t> unjudged_{1};       // the walk's own hold, until it passes on

  void let_go() {
    facts_.close();
    holds.kept.let_go();
    std::string().swap(holds.names);
    std::vector<Keyed>().swap(keyed_);
  }

  void key_names() const {
    const std::string_view names = holds.names;
    keyed_.reserve(holds.count);
    for (std::size_t at = 0; at < names.size();) {
      const std::size_t end = names.find('\0', at);
      keyed_.push_back(Keyed{ClashKey(names.substr(at, end - at)).hash(),
                             static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end - at)});
      at = end + 1;
    }
    std::sort(keyed_.begin(), keyed_.end());
  }

  // A name of the folder by the hash of its clash key, and where it stands in holds.names
  // (which lists the names in listing order, so `at` orders them so too).
  struct Keyed {
    std::uint64_t hash;
    std::uint32_t at;
    std::uint32_t size;
    bool operator<(const Keyed& other) const {
      return hash != other.hash ? hash < other.hash : at < other.at;
    }
  };
  static constexpr int kUnkeyed = 0;
  static constexpr int kKeying = 1;
  static constexpr int kKeyed = 2;
  mutable std::atomic<int> keyed_state_{kUnkeyed};
  mutable std::vector<Keyed> keyed_;  // by hash, then listing order; read once kKeyed
};

// One chunk of files found, in walk order, held compactly until they are judged: each file
// as its folder and the end of its name in the chunk's one buffer of names (a name starts
// where the one before it ends).
struct FoundChunk {
  struct File {
    Folder* folder;  // judged, each file is counted off it
    std::uint32_t name_end;
  };
  std::string names;
  std::vector<File> files;

  std::string_view name(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : files[i - 1].name_end;
    return std::string_view(names).substr(begin, files[i].name_end - begin);
  }
};

// One chunk judged: its proposals as compact JSON objects separated by commas, and its
// counts.
struct ChunkAnswer {
  std::string json;
  std::uint64_t total = 0;
  std::uint64_t compliant = 0;
};

// `folder` + "/" + `name` into `out`, as join_path joins them.
void join_into(std::string& out, std::string_view folder, std::string_view name) {
  out.assign(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
}

// Why a rename of `name` in `folder` would be refused: the reason (NotDone's word, the one
// the dry run gives) and, for a drawing open in CAD, its lock. The lock comes first: it is
// what the apply asks before it renames. Then, for a fix (`path` given, the file's whole
// path), the file itself held by the system (an issued sheet made immutable or append-only),
// which its folder's listing cannot tell: asked only of the fixes, the rows a rename is
// proposed for and the only ones the page ticks, and only where the folder's disk keeps such
// flags. It is one statx of the path the answer writes out anyway, on the evaluator threads
// beside the judging, with no folder opened for it. Then the folder, as the system says.
struct Held {
  std::string_view reason;
  std::string lock_file;
};

std::optional<Held> held_by(const Folder& folder, std::string_view name, const std::string* path) {
  if (const std::vector<std::string> locks = folder.holds.locks.of(name); !locks.empty()) {
    return Held{"in use", text::lossy_utf8(locks.front())};
  }
  const platform::FolderRenameFacts& facts = folder.rename_facts();
  if (path != nullptr && facts.keeps_system_holds() && facts.holds(*path)) {
    return Held{"held by system", ""};
  }
  if (!facts.takes_new_names()) return Held{"read-only", ""};
  return std::nullopt;
}

void append_proposal(std::string& out, std::string_view old_name, std::string_view new_name,
                     std::string_view path, std::string_view status, std::string_view reason,
                     const std::optional<Held>& held,
                     std::optional<std::string_view> taken_by = std::nullopt) {
  if (!out.empty()) out += ',';
  out += "{\"old_name\":";
  json::append_escaped(out, old_name);
  out += ",\"new_name\":";
  json::append_escaped(out, new_name);
  out += ",\"path\":";
  json::append_escaped(out, path);
  out += ",\"status\":";
  json::append_escaped(out, status);
  out += ",\"reason\":";
  json::append_escaped(out, reason);
  if (held) {
    out += ",\"held\":";
    json::append_escaped(out, held->reason);
    if (!held->lock_file.empty()) {
      out += ",\"lock_file\":";
      json::append_escaped(out, held->lock_file);
    }
  }
  if (taken_by) {
    out += ",\"taken_by\":";
    json::append_escaped(out, text::lossy_utf8(*taken_by));
  }
  out += '}';
}

// A guess of the room one chunk's proposals take: more than most chunks need.
std::size_t answer_estimate(const FoundChunk& chunk) {
  std::size_t estimate = 3 * chunk.names.size();
  for (const FoundChunk::File& f : chunk.files) {
    estimate += kProposalOverhead + kReasonAllowance + f.folder->path.size();
  }
  return estimate;
}

// Judges one chunk and writes its proposals into `answer` (whose text is empty, perhaps
// with room kept from an earlier chunk). Runs on any thread: the chunk and the compiled
// standard are only read.
void judge_chunk(const FoundChunk& chunk, const rules::CompiledRuleset& ruleset,
                 ChunkAnswer& answer) {
  answer.json.reserve(answer_estimate(chunk));
  std::string path;          // reused for every path of the chunk
  std::size_t run_from = 0;  // the first file of the folder being judged
  for (std::size_t i = 0; i < chunk.files.size(); ++i) {
    const std::string_view name = chunk.name(i);
    Folder& folder = *chunk.files[i].folder;
    rules::Judgement j = rules::judge_entry(name, folder.is_utf8, ruleset);
    switch (j.outcome) {
      case rules::Outcome::skipped:
        break;
      case rules::Outcome::unreadable_name:
        // Shown for review and never renamed: no name can be proposed for bytes we
        // cannot read, and its path is one no command can take for another file's.
        ++answer.total;
        join_into(path, folder.path, name);
        append_proposal(answer.json, text::lossy_utf8(name), "", platform::path_as_text(path),
                        "review", kUnprocessableNameReason, std::nullopt);
        break;
      case rules::Outcome::judged:
        ++answer.total;
        switch (j.verdict.kind) {
          case rules::NameVerdict::Kind::Compliant:
            ++answer.compliant;
            break;
          case rules::NameVerdict::Kind::Fix:
            join_into(path, folder.path, name);
            append_proposal(answer.json, name, j.verdict.proposed, path, "fix", j.verdict.reason,
                            held_by(folder, name, &path),
                            folder.clashing(name, j.verdict.proposed));
            break;
          case rules::NameVerdict::Kind::Review:
            join_into(path, folder.path, name);
            append_proposal(answer.json, name, "", path, "review", j.verdict.reason,
                            held_by(folder, name, nullptr));
            break;
        }
        break;
    }
    // The chunk's files of one folder are counted off it together, after the last of them.
    if (i + 1 == chunk.files.size() || chunk.files[i + 1].folder != &folder) {
      folder.judged(i + 1 - run_from);
      run_from = i + 1;
    }
  }
}

// Every file the walk finds, in chunks in walk order, their judging and the answer.
//
// The walk runs on the calling thread and hands each file to add(). Once the files found
// reach kParallelFrom, evaluator threads (as many as the machine has cores) judge each
// chunk as soon as it is full, each writing its chunk's proposals as JSON, at most a few
// chunks ahead of the answers taken. The calling thread takes the answers back in walk
// order into the one answer buffer whenever it has filled a chunk, and after the walk until
// the last, and hands their text buffers out again. So judging overlaps the walk, and the
// scan holds little beyond the answer and the names not yet judged.
class Scanner {
 public:
  Scanner(const rules::CompiledRuleset& ruleset, records::EventSink& events)
      : ruleset_(ruleset), events_(events) {}
  ~Scanner() { stop_threads(); }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // A folder the walk listed, before its entries are added: what its listing says of the
  // renames in it. Its names, and the folder held open, are kept only in a folder with a file
  // in it; the folder open only while fewer than kMostKeptOpen are: one far ahead of the
  // judging is opened again when first asked, so a deep tree of small folders, walked while
  // the first files wait to be judged, never holds a descriptor per folder.
  void listed(platform::OpenListing& listed) {
    const std::vector<platform::DirEntry>& entries = listed.listing.entries;
    const bool files = std::any_of(entries.begin(), entries.end(),
                                   [](const platform::DirEntry& e) { return !e.is_folder; });
    listed_ = FolderHolds{platform::ListedLocks(entries), {}, 0, {}};
    if (files) {
      if (kept_open_.load(std::memory_order_relaxed) < most_kept_open_) {
        listed_.kept = KeptFolder(listed, kept_open_);
      }
      // One allocation of the size it ends at: the names live as long as the scan, and a
      // string grown step by step leaves each step's smaller copy behind in the heap.
      std::size_t size = 0;
      for (const platform::DirEntry& e : entries) size += e.name.size() + 1;
      listed_.names.resize(size);
      listed_.count = entries.size();
      char* out = listed_.names.data();
      for (const platform::DirEntry& e : entries) {
        out = std::copy(e.name.begin(), e.name.end(), out);
        *out++ = '\0';
      }
    }
  }

  // One file the walk found. Its folder is kept once, for all its files in a row.
  void add(const platform::WalkEntry& entry) {
    const std::string_view folder = std::string_view(entry.path).substr(0, entry.name_at);
    if (folders_.empty() || folders_.back().path != folder) {
      pass_folder();
      folders_.emplace_back(std::string(folder), text::is_valid_utf8(folder), std::move(listed_));
      listed_ = FolderHolds{};
    }
    if (filling_ == nullptr) {
      std::lock_guard<std::mutex> lock(mutex_);  // the evaluators read slots_ as it grows
      filling_ = &slots_.emplace_back().found;
    }
    if (filling_->files.empty()) filling_->files.reserve(kChunk);
    filling_->names.append(entry.name());
    assert(filling_->names.size() <= UINT32_MAX);  // a chunk's names: a few KB each at most
    filling_->files.push_back(
        {&folders_.back(), static_cast<std::uint32_t>(filling_->names.size())});
    ++unannounced_;
    ++found_;
    if (found_ % 2000 == 0) send_progress(events_, "discovering", found_, 0);
    if (filling_->files.size() == kChunk) {
      publish_filled();
      if (threads_.empty() && found_ >= kParallelFrom) start_threads();
      if (!threads_.empty()) take_ready();
    }
  }

  // After the walk: judges what is left and answers the whole result, `unreadable` being
  // the count of folders the walk could not list and `linked_folders` the links to folders
  // it passed over.
  std::string finish(const std::string& root, std::uint64_t unreadable, std::uint64_t ignored,
                     std::uint64_t ignored_folders,
                     const std::vector<std::string>& linked_folders) {
    publish_filled();
    pass_folder();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      walk_done_ = true;
    }
    room_.notify_all();
    send_progress(events_, "checking", 0, found_);
    for (std::size_t k = 0; k < taken_; ++k) send_checking_progress(k);

    // The whole answer goes into one buffer, reserved for the most it will likely need;
    // the opening, whose counts are known only at the end, is put in front of the
    // proposals last, within the same reserve.
    std::string head = "{\"root\":";
    json::append_escaped(head, root);
    reserve_answer(head.size() + 128 + answer_.size() + waiting_estimate());
    if (threads_.empty()) {
      for (std::size_t k = 0; k < slots_.size(); ++k) {
        ChunkAnswer answer;
        judge_chunk(slots_[k].found, ruleset_, answer);
        release(slots_[k].found);
        take(answer);
        send_checking_progress(k);
      }
    } else {
      while (take_next(/*wait=*/true)) send_checking_progress(taken_ - 1);
      stop_threads();
    }

    head += ",\"total\":";
    append_uint(head, total_);
    head += ",\"compliant\":";
    append_uint(head, compliant_);
    head += ",\"proposals\":[";
    answer_.insert(0, head);
    answer_ += "],\"unreadable\":";
    append_uint(answer_, unreadable);
    answer_ += ",\"linked_folders\":[";
    for (std::size_t i = 0; i < linked_folders.size(); ++i) {
      if (i > 0) answer_ += ',';
      json::append_escaped(answer_, linked_folders[i]);
    }
    answer_ += "],\"ignored\":";
    append_uint(answer_, ignored);
    if (ignored_folders > 0) {
      answer_ += ",\"ignored_folders\":";
      append_uint(answer_, ignored_folders);
    }
    answer_ += '}';
    send_progress(events_, "checking", found_, found_);
    return std::move(answer_);
  }

 private:
  // One chunk found, and its answer once judged.
  struct Slot {
    FoundChunk found;
    ChunkAnswer answer;
    bool judged = false;
  };

  static void release(FoundChunk& chunk) {
    std::string().swap(chunk.names);
    std::vector<FoundChunk::File>().swap(chunk.files);
  }

  // A guess of the room the answers not yet taken need: more than they will.
  std::size_t waiting_estimate() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t estimate = 0;
    for (std::size_t k = taken_; k < slots_.size(); ++k) {
      const Slot& slot = slots_[k];
      estimate += slot.judged ? slot.answer.json.size() + 1 : answer_estimate(slot.found);
    }
    return estimate;
  }

  // The answer's text stays where it is while it fits; past that it moves once.
  void reserve_answer(std::size_t bytes) {
    if (bytes <= answer_.capacity()) return;
    answer_.reserve(bytes);
    platform::advise_huge_pages(answer_.data(), answer_.capacity());
  }

  // Tells the folder being filled of its files found since it was last told, before any of
  // them reaches an evaluator.
  void announce_files() {
    if (unannounced_ == 0) return;
    folders_.back().expect(unannounced_);
    unannounced_ = 0;
  }

  // The walk has passed the folder being filled: it is told of its last files, and lets go
  // of the hold the walk had on it.
  void pass_folder() {
    if (folders_.empty()) return;
    announce_files();
    folders_.back().judged(1);
  }

  // Hands the chunk being filled (when there is one) to the evaluators.
  void publish_filled() {
    if (filling_ == nullptr) return;
    announce_files();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++published_;
    }
    filling_ = nullptr;
    room_.notify_one();
  }

  void start_threads() {
    try {
      reserve_answer(kAnswerRoomDuringWalk);
    } catch (const std::bad_alloc&) {
      // No such room (a limit on address space): the answers wait for the end of the walk.
    }
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    // Room for every thread to have a chunk in hand and a few waiting to be taken, so
    // that on a busy machine a thread seldom waits for another.
    window_ = 4 * static_cast<std::size_t>(threads);
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { evaluate(); });
  }

  void stop_threads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // Appends one judged chunk to the answer and counts it.
  void take(const ChunkAnswer& answer) {
    total_ += answer.total;
    compliant_ += answer.compliant;
    if (!answer.json.empty()) {
      if (any_proposal_) answer_ += ',';
      answer_ += answer.json;
      any_proposal_ = true;
    }
    ++taken_;
  }

  // Takes the next chunk's answer in walk order: with `wait`, waiting for it; without,
  // only when it is judged already and fits in the room the answer has. False when none
  // was taken.
  bool take_next(bool wait) {
    ChunkAnswer answer;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (taken_ >= published_) return false;
      Slot& slot = slots_[taken_];
      if (wait) {
        judged_.wait(lock, [&] { return slot.judged; });
      } else if (!slot.judged ||
                 answer_.size() + slot.answer.json.size() + 1 > answer_.capacity()) {
        return false;
      }
      answer = std::move(slot.answer);
    }
    take(answer);
    answer.json.clear();  // its room serves a later chunk
    {
      std::lock_guard<std::mutex> lock(mutex_);
      spare_.push_back(std::move(answer.json));
      window_start_ = taken_;
    }
    room_.notify_one();
    return true;
  }

  // During the walk: takes every answer that is ready, in order, without waiting.
  void take_ready() {
    while (take_next(/*wait=*/false)) {
    }
  }

  // The ordinal of each file judged in chunk `k`, announced at each multiple of 1000.
  void send_checking_progress(std::size_t k) {
    const std::size_t end = std::min<std::size_t>(found_, (k + 1) * kChunk);
    for (std::size_t i = k * kChunk + 1; i <= end; ++i) {
      if (i % 1000 == 0) send_progress(events_, "checking", i, found_);
    }
  }

  // An evaluator thread: takes the next published chunk, no further than the window ahead
  // of the answers taken, until the walk is over and none is left.
  void evaluate() {
    for (;;) {
      Slot* slot = nullptr;
      ChunkAnswer answer;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] {
          return stopping_ || (walk_done_ && next_ >= published_) ||
                 (next_ < published_ && next_ < window_start_ + window_);
        });
        if (stopping_ || next_ >= published_) return;
        slot = &slots_[next_++];
        if (!spare_.empty()) {
          answer.json = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      judge_chunk(slot->found, ruleset_, answer);
      FoundChunk judged;  // its names, freed outside the lock
      {
        std::lock_guard<std::mutex> lock(mutex_);
        judged.names.swap(slot->found.names);
        judged.files.swap(slot->found.files);
        slot->answer = std::move(answer);
        slot->judged = true;
      }
      judged_.notify_one();  // only the calling thread waits for answers
    }
  }

  const rules::CompiledRuleset& ruleset_;
  records::EventSink& events_;
  // The folders kept open by the walk for their rename facts (see listed()), and the most
  // kept at once: few enough that, with the process's own descriptors, the folders listed
  // ahead of the walk (platform::WalkHooks::list_ahead) and one folder asked by path on each
  // evaluator thread, the table of descriptors never grows past the 64 a process starts with.
  // Growing it while other threads run waits for every core to pass a quiescent point
  // (synchronize_rcu), which on a busy machine costs more than every open it saves. Under a low
  // limit of descriptors (a service started with `ulimit -n 32`, say) fewer still: a quarter of the
  // limit, so the walk's own listing and the evaluators' folders asked by path always find a
  // descriptor free. Kept folders past the limit would make the walk count every folder after them
  // unreadable, and the scan would leave their files out.
  static constexpr std::size_t kMostKeptOpen = 16;
  const std::size_t most_kept_open_ = most_kept_open();
  std::atomic<std::size_t> kept_open_{0};

  // What is left for the folders listed ahead of the walk of the 64 descriptors a process
  // starts with, once the process's own (a few), the folders kept and one folder asked by path
  // on each evaluator thread have theirs: 32 on a machine of 8 cores, none on one of 40.
 public:
  static std::size_t list_ahead_open() {
    constexpr std::size_t kAtStart = 64;
    constexpr std::size_t kOwn = 8;
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t taken = kOwn + kMostKeptOpen + threads;
    return taken < kAtStart ? kAtStart - taken : 0;
  }

 private:
  static std::size_t most_kept_open() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return kMostKeptOpen;
    }
    return std::min<std::size_t>(kMostKeptOpen, static_cast<std::size_t>(limit.rlim_cur / 4));
  }
  // Deques keep each folder and chunk where it is as more are added: files point at their
  // folder, evaluators at their chunk.
  std::deque<Folder> folders_;
  FolderHolds listed_;             // the folder listed last, until its first file is added
  FoundChunk* filling_ = nullptr;  // the chunk the walk is filling, not yet published
  std::size_t unannounced_ = 0;    // files of the last folder it has not been told of
  std::uint64_t found_ = 0;

  // The calling thread's own: the answer so far and its counts.
  std::string answer_;
  std::uint64_t total_ = 0;
  std::uint64_t compliant_ = 0;
  bool any_proposal_ = false;
  std::size_t taken_ = 0;  // the chunks whose answers are in answer_

  std::mutex mutex_;                // guards what follows, and slots_ as it grows
  std::condition_variable judged_;  // an answer is ready (the calling thread waits)
  std::condition_variable room_;    // a chunk was published or the window moved on
  std::deque<Slot> slots_;
  std::size_t published_ = 0;     // the chunks open to the evaluators (full, or the last)
  std::size_t next_ = 0;          // the next chunk an evaluator takes
  std::size_t window_start_ = 0;  // taken_, as the evaluators see it
  std::size_t window_ = 0;        // how far the evaluators may run ahead of window_start_
  bool walk_done_ = false;
  bool stopping_ = false;
  std::vector<std::string> spare_;  // text buffers handed back, for later chunks
  std::vector<std::thread> threads_;
};

// The end of the JSON string that starts at `at` (its opening quote): the index just past its
// closing quote.
std::size_t past_string(const std::string& json, std::size_t at) {
  for (std::size_t i = at + 1; i < json.size(); ++i) {
    if (json[i] == '\\') {
      ++i;
    } else if (json[i] == '"') {
      return i + 1;
    }
  }
  return json.size();
}

// The answer with every fix row whose file a link of the tree leads to marked held ("breaks
// link", the apply's word): renamed, the file would leave the link leading nowhere, and the
// apply holds such a rename back. `named` holds those files' paths as the answer writes them
// (JSON strings). One pass over the answer, made only where the tree holds a link to a file.
std::string mark_link_breaks(std::string answer, const std::set<std::string>& named) {
  static constexpr std::string_view kPath = ",\"path\":";
  static constexpr std::string_view kFix = ",\"status\":\"fix\"";
  static constexpr std::string_view kHeld = "\"held\":";
  std::string marked;
  std::size_t copied = 0;
  for (std::size_t at = answer.find(kPath); at != std::string::npos;
       at = answer.find(kPath, at + 1)) {
    const std::size_t begin = at + kPath.size();
    const std::size_t end = past_string(answer, begin);
    if (named.count(answer.substr(begin, end - begin)) == 0 ||
        answer.compare(end, kFix.size(), kFix) != 0) {
      continue;
    }
    // The row's end, its strings passed whole; a row held already keeps its reason.
    bool held = false;
    std::size_t close = end;
    while (close < answer.size() && answer[close] != '}') {
      if (answer[close] == '"') {
        held = held || answer.compare(close, kHeld.size(), kHeld) == 0;
        close = past_string(answer, close);
      } else {
        ++close;
      }
    }
    if (held || close >= answer.size()) continue;
    if (marked.empty()) marked.reserve(answer.size() + 64);
    marked.append(answer, copied, close - copied);
    marked += ",\"held\":\"breaks link\"";
    copied = close;
  }
  if (copied == 0) return answer;
  marked.append(answer, copied, std::string::npos);
  return marked;
}

}  // namespace

Result<std::string> scan_to_json(const std::string& root, const rules::CompiledRuleset& ruleset,
                                 records::EventSink& events) {
  if (!platform::is_folder(root)) {
    // A folder moved, renamed or taken offline since it was chosen is not found; a file
    // chosen in its place is there, and is not a folder.
    if (!platform::is_file(root)) return Error{"Folder not found: " + root};
    return Error{"Not a folder: " + root};
  }

  Scanner scanner(ruleset, events);
  // A link to a folder is told, never entered: its drawings are another folder's, audited
  // when the user chooses that folder.
  std::vector<std::string> linked_folders;
  platform::WalkHooks hooks;
  hooks.list_ahead = kListAhead;
  hooks.list_ahead_open = Scanner::list_ahead_open();
  hooks.on_folder_listed = [&](const std::string&, platform::OpenListing& listed) {
    scanner.listed(listed);
  };
  // Links to files are few: each is kept and read once the walk is done.
  std::vector<platform::WalkEntry> links;
  hooks.on_entry = [&](platform::WalkEntry entry) {
    if (entry.kind == platform::EntryType::link) links.push_back(entry);
    scanner.add(entry);
  };
  hooks.on_linked_folder = [&](platform::WalkEntry entry) {
    linked_folders.push_back(platform::path_as_text(entry.path));
  };
  // The files and folders the ignore rules leave out are counted, so the answer can say what
  // the audit did not look at: a folder of drawings left out is never entered, so its files
  // are not counted (walking it would cost what leaving it out saves), but the folder is.
  // The rules are asked as rules::ignore_filter asks them, without a second filter around it:
  // every entry of the tree passes here.
  std::uint64_t ignored = 0;
  std::uint64_t ignored_folders = 0;
  const platform::WalkFilter keep = [&](std::string_view name, platform::EntryType kind) {
    if (kind == platform::EntryType::folder) {
      if (!rules::is_ignored_folder(ruleset, name)) return true;
      ++ignored_folders;
      return false;
    }
    if (!rules::is_ignored(ruleset, name)) return true;
    ++ignored;
    return false;
  };
  const std::uint64_t unreadable = platform::walk_tree(root, keep, hooks);
  std::string answer = scanner.finish(root, unreadable, ignored, ignored_folders, linked_folders);
  if (links.empty()) return answer;
  // A fix whose file a link leads to would leave that link leading nowhere: it is marked so
  // before the confirm, as the apply refuses it (journal/apply.h).
  platform::LinksInTree tree_links(root);
  for (const platform::WalkEntry& link : links) tree_links.note(link);
  std::set<std::string> named;
  for (const std::string& path : tree_links.files_named()) {
    std::string text;
    json::append_escaped(text, path);
    named.insert(std::move(text));
  }
  if (named.empty()) return answer;
  return mark_link_breaks(std::move(answer), named);
}

Result<records::ScanResult> scan_to_record(const std::string& root,
                                           const rules::CompiledRuleset& ruleset,
                                           records::EventSink& events) {
  auto json = scan_to_json(root, ruleset, events);
  if (!json.ok()) return json.error();
  return records::from_json_text<records::ScanResult>(json.value());
}

}  // namespace dravolint::audit
