// Undo as a property: random chains of rename, reorganisation and archive batches over the
// same names, some spelled through a link to the tree, "D/./" or "D/../D", undone in random
// orders. Whatever the order, after every undo:
//   (a) no file stands under a name it never had (contents are unique: they name the file);
//   (b) every row left carries a reason, the counts agree with the journal, and a row marked
//       restored has its own file back at its old path;
//   (c) no file is lost or doubled;
//   (d) no folder that stood through the whole chain is gone.
// Undoing what still stands, newest first, gives back the tree exactly as it was, folders
// included.
//
// A failing chain is printed with its seed, its batches and its undos;
// DRAVOLINT_UNDO_SEED=<seed> runs that chain alone.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "support/path_spelling.h"
#include "support/temp_dir.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
namespace fs = std::filesystem;

constexpr int kChains = 200;
// Every fourth chain is undone newest first from the start; the others in a random order
// first.
constexpr int kNewestFirstEvery = 4;

// Where the chains' folders go. The chains make some two thousand batches and undos, each
// syncing the journal to disk as it must; in a folder in memory, where the system has one,
// those syncs cost nothing and the whole property runs in seconds.
std::string chain_base() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

// The tree as it stands: every file by its path below the tree (with "/") and its bytes, and
// every folder. Contents are unique, so a file's content says which file it is.
struct TreeState {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;

  bool operator==(const TreeState&) const = default;
};

TreeState read_state(const std::string& root) {
  TreeState state;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (it->is_symlink()) {
      state.files[rel] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      state.folders.insert(rel);
    } else {
      state.files[rel] = read_file(it->path().string());
    }
  }
  return state;
}

std::string describe(const TreeState& state) {
  std::string out;
  for (const std::string& folder : state.folders) out += "  " + folder + "/\n";
  for (const auto& [path, content] : state.files) out += "  " + path + " = " + content + "\n";
  return out;
}

// Folders the chain starts with. Old/Keep, Arch and Empty/Inner are folders a user made and
// left empty: no batch makes them, and reorganisations move files into Arch.
const std::vector<std::string> kStartFolders = {"Arch/", "Old/Keep/", "Empty/Inner/"};
const std::vector<std::string> kStartFiles = {
    "Sheets/plan 0.DWG",    "Sheets/A-100.dwg", "Sheets/A-101.dwg", "Sheets/old-a.dwg",
    "Sheets/Sub/A-102.dwg", "Old/A-100.dwg",    "Old/old-b.dwg",
};
// New names, drawn so that names come back across batches and folders.
const std::vector<std::string> kNames = {"A-100.dwg",  "A-101.dwg", "A-101-GA.dwg",
                                         "A-102.dwg",  "A-103.dwg", "plan 0.DWG",
                                         "plan 0.dwg", "old-a.dwg", "old-b.dwg"};
// Where reorganisations put files: folders that stand, folders a user left empty, and
// folders a batch has to make.
const std::vector<std::string> kFolders = {"Sheets",    "Sheets/Sub", "Arch",
                                           "Arch/2024", "Old",        "Old/Keep",
                                           "New",       "New/Deep",   "Empty/Inner"};

std::string folder_of(const std::string& rel) {
  const auto slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}
std::string name_of(const std::string& rel) {
  return rel.substr(rel.rfind('/') + 1);
}

// What one batch asked for: for a rename (from, new name), for a move (from, to), paths
// relative to the tree.
struct Batch {
  std::string kind;
  Spelling spelling = Spelling::plain;
  std::vector<std::pair<std::string, std::string>> items;
  std::int64_t id = 0;
  records::ApplyResult result;
};

std::string describe(const records::ApplyResult& r) {
  std::string out =
      "applied " + std::to_string(r.applied) + ", skipped " + std::to_string(r.skipped);
  for (const std::string& m : r.messages) out += "\n      " + m;
  return out;
}

std::string describe(const Batch& b) {
  std::string out =
      "#" + std::to_string(b.id) + " " + b.kind + " (" + spelling_name(b.spelling) + "):";
  for (const auto& [from, to] : b.items) out += " [" + from + " -> " + to + "]";
  return out + "\n    " + describe(b.result);
}

// A small deterministic generator (the standard distributions differ between libraries).
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[below(from.size())];
  }

 private:
  std::mt19937_64 engine_;
};

// What a run of the property found, by invariant, for the summary at the end.
using Findings = std::map<std::string, std::set<int>>;

// How much the chains did, so that a change that makes most items refused (and the property
// weak) is seen.
struct Tally {
  std::uint64_t items = 0;     // items the batches asked for
  std::uint64_t carried = 0;   // files the batches moved
  std::uint64_t restored = 0;  // files the undos moved back
};

// One chain: its own tree, link and journal.
class ChainRun {
 public:
  ChainRun(int seed, bool random_order) : seed_(seed), random_order_(random_order) {
    link_ = outside_ / "tree-link";
    fs::create_symlink(tree_.path(), link_);
    for (const std::string& folder : kStartFolders) fs::create_directories(tree_ / folder);
    int n = 0;
    for (const std::string& file : kStartFiles) {
      write_file(tree_ / file, "drawing " + std::to_string(++n) + " first at " + file);
    }
    states_.push_back(read_state(tree_.path()));
  }

  ~ChainRun() { sqlite3_close(probe_); }
  ChainRun(const ChainRun&) = delete;
  ChainRun& operator=(const ChainRun&) = delete;

  void run(Findings& findings, Tally& tally) {
    Dice dice(static_cast<std::uint64_t>(seed_) * 7919u + 17u);
    const int count = 4 + static_cast<int>(dice.below(4));
    for (int i = 0; i < count; ++i) apply_one(dice);
    for (const TreeState& state : states_) {
      for (const auto& [path, content] : state.files) paths_of_[content].insert(path);
    }
    standing_ = states_.front().folders;
    for (const TreeState& state : states_) {
      std::erase_if(standing_, [&](const std::string& f) { return !state.folders.contains(f); });
    }

    std::vector<std::int64_t> ids;
    for (const Batch& b : batches_) {
      if (b.id != 0) ids.push_back(b.id);
    }
    if (random_order_) {
      Dice order(static_cast<std::uint64_t>(seed_) * 104729u + 3u);
      std::vector<std::int64_t> shuffled = ids;
      for (std::size_t i = shuffled.size(); i > 1; --i) {
        std::swap(shuffled[i - 1], shuffled[order.below(i)]);
      }
      shuffled.resize(shuffled.empty() ? 0 : 1 + order.below(shuffled.size()));
      for (std::int64_t id : shuffled) undo_one(id);
    }
    // Whatever still stands, newest first, until an undo restores nothing more.
    for (std::size_t round = 0; round <= ids.size(); ++round) {
      bool restored = false;
      for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        const std::string& status = held_[*id].status;
        if (status != kBatchApplied && status != kBatchPartial) continue;
        restored = undo_one(*id) > 0 || restored;
      }
      if (!restored) break;
    }

    const TreeState end = read_state(tree_.path());
    if (end != states_.front()) {
      violated("restore newest first",
               "the tree after every undo is not the tree before the chain:\n" +
                   difference(states_.front(), end));
    }
    for (std::int64_t id : ids) {
      const std::string& status = held_[id].status;
      if (status != kBatchRolledBack) {
        violated("restore newest first", "batch #" + std::to_string(id) + " ends " + status);
      }
    }
    for (const Batch& b : batches_) {
      tally.items += b.items.size();
      tally.carried += b.result.applied;
    }
    tally.restored += restored_;
    report(findings);
  }

 private:
  std::string journal() const { return data_ / "changelog.sqlite"; }
  Spelled spell() const { return Spelled(tree_.path(), link_); }

  void apply_one(Dice& dice) {
    std::vector<std::string> files;
    for (const auto& [path, content] : states_.back().files) files.push_back(path);
    Batch b;
    const std::size_t kind = dice.below(10);
    b.kind = kind < 4 ? "rename" : kind < 8 ? "reorg" : "archive";
    const Spelling spellings[] = {Spelling::plain, Spelling::plain, Spelling::link, Spelling::dot,
                                  Spelling::up_down};
    b.spelling = spellings[dice.below(5)];

    if (b.kind == "rename") {
      const std::size_t n = 1 + dice.below(3);
      std::set<std::string> chosen;
      for (std::size_t i = 0; i < n; ++i) chosen.insert(dice.pick(files));
      for (const std::string& from : chosen) {
        std::string name = dice.pick(kNames);
        if (name == name_of(from)) name = "A-104.dwg";
        b.items.push_back({from, name});
      }
    } else if (b.kind == "reorg") {
      std::vector<std::string> sources;
      if (dice.chance(40)) {
        // Empty one folder, so the batch prunes it (and its parents when they empty too).
        const std::string folder = folder_of(dice.pick(files));
        for (const std::string& f : files) {
          if (folder_of(f) == folder) sources.push_back(f);
        }
        std::string to = dice.pick(kFolders);
        if (to == folder) to = "New/Deep";
        for (const std::string& f : sources) b.items.push_back({f, to + "/" + name_of(f)});
      } else {
        const std::size_t n = 1 + dice.below(3);
        std::set<std::string> chosen;
        for (std::size_t i = 0; i < n; ++i) chosen.insert(dice.pick(files));
        for (const std::string& f : chosen) {
          std::string to = dice.pick(kFolders);
          if (to == folder_of(f)) to = "Arch";
          const std::string name = dice.chance(20) ? dice.pick(kNames) : name_of(f);
          b.items.push_back({f, to + "/" + name});
        }
      }
    } else {
      std::vector<std::string> outside_archive;
      for (const std::string& f : files) {
        if (!f.starts_with("_archive/")) outside_archive.push_back(f);
      }
      if (outside_archive.empty()) outside_archive = files;
      const std::size_t n = 1 + dice.below(2);
      std::set<std::string> chosen;
      for (std::size_t i = 0; i < n; ++i) chosen.insert(dice.pick(outside_archive));
      for (const std::string& f : chosen) b.items.push_back({f, "_archive/" + f});
    }

    const Spelled sp = spell();
    Result<records::ApplyResult> result = Error{"not run"};
    if (b.kind == "rename") {
      std::vector<records::RenameItem> items;
      for (const auto& [from, name] : b.items) items.push_back({sp.path(b.spelling, from), name});
      result = apply_rename_items(journal(), items);
    } else {
      std::vector<records::MoveItem> items;
      for (const auto& [from, to] : b.items) {
        items.push_back({sp.path(b.spelling, from), sp.path(b.spelling, to)});
      }
      result = apply_move_batch(journal(), b.kind, sp.root(b.spelling), items);
    }
    if (!result.ok()) {
      violated("journal error", "applying failed: " + result.error().text);
    } else {
      b.result = result.value();
      b.id = b.result.batch_id;
      if (b.id != 0) {
        held_[b.id] = held(b.id);
        index_of_[b.id] = states_.size() - 1;
      }
    }
    log_ += "  " + describe(b) + "\n";
    batches_.push_back(b);
    states_.push_back(read_state(tree_.path()));
  }

  // Undoes batch `id` and checks every invariant of an undo; returns the files it restored.
  std::uint64_t undo_one(std::int64_t id) {
    const Held before_undo = held_[id];
    const std::int64_t before = before_undo.to_restore();
    auto undone = undo_batch(journal(), id);
    if (!undone.ok()) {
      log_ += "  undo #" + std::to_string(id) + ": error " + undone.error().text + "\n";
      violated("journal error", "undo #" + std::to_string(id) + ": " + undone.error().text);
      return 0;
    }
    const records::ApplyResult& r = undone.value();
    log_ += "  undo #" + std::to_string(id) + ": " + describe(r) + "\n";
    restored_ += r.applied;
    const std::string which = "undo #" + std::to_string(id) + ": ";

    // (a) every file stands at a path it had in some recorded state.
    const TreeState now = read_state(tree_.path());
    for (const auto& [path, content] : now.files) {
      const auto known = paths_of_.find(content);
      if (known == paths_of_.end()) {
        violated("(a) name never had", which + path + " holds bytes no file ever had");
      } else if (!known->second.contains(path)) {
        std::string had;
        for (const std::string& p : known->second) had += " " + p;
        violated("(a) name never had", which + "the file once at" + had + " now stands at " + path);
      }
    }
    // (b) every row left is explained, and the counts agree with the journal.
    if (r.not_done.size() != r.skipped || r.messages.size() != r.skipped) {
      violated("(b) accounting", which + "skipped " + std::to_string(r.skipped) + " but " +
                                     std::to_string(r.not_done.size()) + " rows left and " +
                                     std::to_string(r.messages.size()) + " messages");
    }
    for (const records::NotDone& left : r.not_done) {
      if (left.reason.empty())
        violated("(b) accounting", which + left.old_path + " left without reason");
    }
    const Held after_undo = held_[id] = held(id);
    const std::int64_t after = after_undo.to_restore();
    if (static_cast<std::int64_t>(r.applied + r.skipped) > before ||
        after != static_cast<std::int64_t>(r.skipped)) {
      violated("(b) accounting", which + "applied " + std::to_string(r.applied) + " + skipped " +
                                     std::to_string(r.skipped) + " of " + std::to_string(before) +
                                     " rows to restore, " + std::to_string(after) + " still done");
    }
    if (after_undo.status != (r.skipped == 0 ? kBatchRolledBack : kBatchPartial)) {
      violated("(b) accounting", which + "skipped " + std::to_string(r.skipped) +
                                     " but the batch is " + after_undo.status);
    }
    // A row this undo marked restored has its own file back at its old path: the file that stood
    // there before the batch.
    const TreeState& before_batch = states_[index_of_.at(id)];
    for (const auto& [row, now_held] : after_undo.rows) {
      const auto& [old_path, row_status] = now_held;
      const auto was = before_undo.rows.find(row);
      if (row_status != kRowRolledBack || was == before_undo.rows.end() ||
          was->second.second == kRowRolledBack) {
        continue;
      }
      const auto file = now.files.find(old_path);
      const auto first = before_batch.files.find(old_path);
      if (first == before_batch.files.end()) continue;
      if (file == now.files.end() || file->second != first->second) {
        violated("(b) marked restored", which + "row " + std::to_string(row) +
                                            " is marked restored but " + old_path + " holds " +
                                            (file == now.files.end() ? "nothing" : file->second) +
                                            ", not " + first->second);
      }
    }
    // (c) no file lost, none doubled.
    std::multiset<std::string> contents, first;
    for (const auto& [path, content] : now.files) contents.insert(content);
    for (const auto& [path, content] : states_.front().files) first.insert(content);
    if (contents != first) {
      violated("(c) lost or doubled",
               which + "the files are not those of the chain:\n" + describe(now));
    }
    // (d) a folder that stood through the whole chain still stands.
    for (const std::string& folder : standing_) {
      if (!now.folders.contains(folder)) {
        violated("(d) folder removed", which + folder + "/ stood through the chain and is gone");
      }
    }
    return r.applied;
  }

  // Batch `id` as the journal holds it, read directly from the journal file: its status, and
  // each row's old path (relative to the tree) and status.
  struct Held {
    std::string status;
    std::map<std::int64_t, std::pair<std::string, std::string>> rows;  // id -> old path, status

    // The rows an undo would move back (done or in progress).
    std::int64_t to_restore() const {
      return std::count_if(rows.begin(), rows.end(), [](const auto& row) {
        return row.second.second == kRowDone || row.second.second == kRowInProgress;
      });
    }
  };
  Held held(std::int64_t id) {
    Held h;
    if (probe_ == nullptr &&
        sqlite3_open_v2(journal().c_str(), &probe_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      violated("journal error", "cannot read the journal: " + std::string(sqlite3_errmsg(probe_)));
      return h;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* sql =
        "SELECT b.status, r.id, r.old_path, r.status FROM renames r JOIN batches b ON b.id = "
        "r.batch_id WHERE r.batch_id = ?1";
    if (sqlite3_prepare_v2(probe_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      violated("journal error", "cannot read the journal: " + std::string(sqlite3_errmsg(probe_)));
      return h;
    }
    sqlite3_bind_int64(stmt, 1, id);
    auto text = [stmt](int column) {
      const unsigned char* t = sqlite3_column_text(stmt, column);
      return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      h.status = text(0);
      h.rows[sqlite3_column_int64(stmt, 1)] = {relative(text(2)), text(3)};
    }
    sqlite3_finalize(stmt);
    return h;
  }

  // A stored path, however the batch spelled it, as a path below the tree.
  std::string relative(const std::string& stored) const {
    std::string path = stored;
    if (path.starts_with(link_ + "/")) path = tree_.path() + path.substr(link_.size());
    return fs::path(path).lexically_normal().lexically_relative(tree_.path()).generic_string();
  }

  static std::string difference(const TreeState& want, const TreeState& got) {
    std::string out;
    for (const std::string& f : want.folders) {
      if (!got.folders.contains(f)) out += "  missing folder " + f + "/\n";
    }
    for (const std::string& f : got.folders) {
      if (!want.folders.contains(f)) out += "  extra folder " + f + "/\n";
    }
    for (const auto& [path, content] : want.files) {
      const auto it = got.files.find(path);
      if (it == got.files.end()) {
        out += "  missing " + path + "\n";
      } else if (it->second != content) {
        out += "  " + path + " holds " + it->second + "\n";
      }
    }
    for (const auto& [path, content] : got.files) {
      if (!want.files.contains(path)) out += "  extra " + path + " = " + content + "\n";
    }
    return out;
  }

  void violated(const std::string& invariant, const std::string& what) {
    if (findings_[invariant].size() < 3) findings_[invariant].push_back(what);
  }

  void report(Findings& findings) {
    if (findings_.empty()) return;
    std::string out = "seed " + std::to_string(seed_) +
                      (random_order_ ? " (random order, then newest first)" : " (newest first)") +
                      "\n";
    for (const auto& [invariant, whats] : findings_) {
      findings[invariant].insert(seed_);
      for (const std::string& what : whats) out += "[" + invariant + "] " + what + "\n";
    }
    out += "chain and undos:\n" + log_ + "tree before the chain:\n" + describe(states_.front());
    ADD_FAILURE() << out;
  }

  int seed_;
  bool random_order_;
  TempDir tree_{chain_base()};
  TempDir data_{chain_base()};
  TempDir outside_{chain_base()};
  std::string link_;
  std::vector<Batch> batches_;
  std::vector<TreeState> states_;  // before the chain, then after each batch
  std::map<std::string, std::set<std::string>> paths_of_;  // content -> every path it had
  std::set<std::string> standing_;                // folders present in every recorded state
  std::map<std::int64_t, Held> held_;             // each batch as the journal held it last
  std::map<std::int64_t, std::size_t> index_of_;  // batch id -> the state before it
  // The test's own reader of the journal, kept open for the chain (a connection that reads
  // only between the batches, never holding a lock while one runs).
  sqlite3* probe_ = nullptr;
  std::string log_;
  std::uint64_t restored_ = 0;
  std::map<std::string, std::vector<std::string>> findings_;
};

std::string summary(const Findings& findings) {
  std::string out;
  for (const auto& [invariant, seeds] : findings) {
    out += invariant + " (" + std::to_string(seeds.size()) + " chains):";
    for (int seed : seeds) out += " " + std::to_string(seed);
    out += "\n";
  }
  return out;
}

TEST(UndoProperty, RandomChainsUndoneInAnyOrderKeepEveryFileAndNewestFirstRestoresTheTree) {
  std::vector<int> seeds;
  if (const char* one = std::getenv("DRAVOLINT_UNDO_SEED"); one && *one) {
    seeds.push_back(std::atoi(one));
  } else {
    for (int seed = 1; seed <= kChains; ++seed) seeds.push_back(seed);
  }
  Findings random_order, newest_first;
  Tally tally;
  for (int seed : seeds) {
    if (seed % kNewestFirstEvery == 0) {
      ChainRun(seed, false).run(newest_first, tally);
    } else {
      ChainRun(seed, true).run(random_order, tally);
    }
  }
  // Most items are carried out (about nine in ten today): the chains undo real moves, not
  // refusals.
  if (seeds.size() > 1) {
    EXPECT_GE(tally.carried * 10, tally.items * 7)
        << tally.carried << " of " << tally.items << " items carried out";
  }
  EXPECT_TRUE(random_order.empty()) << "random order, then newest first:\n"
                                    << summary(random_order);
  EXPECT_TRUE(newest_first.empty()) << "newest first:\n" << summary(newest_first);
}

}  // namespace
}  // namespace dravolint::journal
