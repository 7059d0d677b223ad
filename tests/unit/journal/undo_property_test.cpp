// Undo as a property: random chains of rename, reorganisation and archive batches over the
// same names, some spelled through a link to the tree, "D/./" or "D/../D", some through a bind
// mount of the tree, some while the tree is renamed (and later renamed back, or with a link
// left at its old place), undone in random orders. Some batches are aged after they run into
// what an older program left in the journal; before an undo the user sometimes makes the
// folders a reorganisation emptied again; and in some chains the program is killed at every
// journal write of one batch's apply, or of one undo, before the journal is opened again.
// Some chains meet more of what an office does: a second user, with a data folder (a journal)
// of their own, whose batches act on the same tree; a folder of the tree renamed away while an
// undo is asked for (its rows there refused, the empty folders that undo made removed again),
// then renamed back; a disk whose no-replace rename answers EINVAL, where every file moves by
// a hard link and then an unlink, and the kills come between the two; and a disk that keeps no
// generations and numbers a folder made again as the one removed (overlayfs over ext4),
// reached through two mounts; an SFTP share, which numbers every name afresh and moves by link
// and unlink; and an ext4 disk that keeps no birth times. (Journals written by the program's
// earlier releases are undone by tests/invoke/older_journals_test.sh, which builds those releases.)
// Whatever the order, after every undo:
//   (a) no file stands under a name it never had (contents are unique: they name the file);
//   (b) every row left carries a reason keyword, the counts agree with the journal, a row
//       marked restored has its own file back at its old path, and the undo restores as many
//       files as its preview said it could;
//   (c) no file is lost or doubled;
//   (d) no folder that stood through the whole chain is gone.
// After a kill, (a) and (c) hold, and undoing the killed batch gives back the tree as it was
// before it. Undoing what still stands, newest first, gives back the tree exactly as it was,
// folders included (an aged batch, which never recorded the folders it made, leaves those
// empty folders).
//
// A failing chain is printed with its seed, its batches and its undos;
// DRAVOLINT_UNDO_SEED=<seed> runs that chain alone; DRAVOLINT_UNDO_CHAINS=<n> runs chains 1 to
// n, and DRAVOLINT_UNDO_CHAINS=<from>-<to> chains from to to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "journal/history.h"
#include "journal/journal.h"
#include "platform/fs.h"
#include "support/mounts.h"
#include "support/path_spelling.h"
#include "support/sqlite_file_layer.h"
#include "support/temp_dir.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
namespace fs = std::filesystem;

constexpr int kChains = 200;
// Chains beyond those that once found a fault, run every time: a folder made again through a
// bind mount where a batch had removed it (215, 262, 393); a folder made again where an
// archive had removed it, left by the undo of the batch that made it (365); the folders an
// archive made, tidied away by its undo and made again on the way to a folder a later batch
// removed inside them, left by the last undo (2458, 3465, 3603); on an SFTP share, a folder
// the user made again where an undone batch had made and removed one, taken by an earlier
// batch's undo for that batch's (1411).
constexpr int kFoundFaults[] = {215, 262, 365, 393, 1411, 2458, 3465, 3603};
// Every fourth chain is undone newest first from the start; the others in a random order
// first.
constexpr int kNewestFirstEvery = 4;
// One chain in this many kills one batch's apply at each of its journal writes in turn, and
// another one in this many the undo of its newest batch.
constexpr int kKillEvery = 20;
// A batch of a few files writes the journal some tens of times; a sweep longer than this never
// ends.
constexpr int kMaxKillPoints = 1000;
// Chains with aged batches: one in this many ages each batch with this chance.
constexpr int kAgedEvery = 3;
constexpr int kAgedPercent = 40;
// The chains that meet more (each a remainder of the seed, chosen so that the chains of
// kFoundFaults stay as they were): a second user's journal; undos asked for while a folder is
// renamed away; a disk that moves by link and unlink (and, among the killed chains, every
// other one killed between the two); a disk without generations reached through two mounts.
constexpr int kTwoJournalsEvery = 5;  // seed % 5 == 4
constexpr int kAwayEvery = 6;         // seed % 6 == 1
constexpr int kLinkedEvery = 7;       // seed % 7 == 2
constexpr int kOverlayEvery = 10;     // seed % 10 == 7
constexpr int kAwayPercent = 35;      // chance of such an undo before each batch but the first
constexpr int kSecondUserPercent = 40;
bool two_journals(int seed) {
  return seed % kTwoJournalsEvery == 4;
}
bool away_between(int seed) {
  return seed % kAwayEvery == 1;
}
bool linked_disk(int seed) {
  return seed % kLinkedEvery == 2 ||
         ((seed % kKillEvery == 1 || seed % kKillEvery == 5) && (seed / kKillEvery) % 2 == 1);
}
bool on_overlay(int seed) {
  return seed % kOverlayEvery == 7;
}
// Chains on an SFTP share (sshfs over sftp-server) and on an ext4 disk without birth times: a
// remainder none of the chains found before them has, so that those stay as they were. An overlay
// chain stays on the overlay.
constexpr int kSftpEvery = 11;    // seed % 11 == 3
constexpr int kUnbornEvery = 13;  // seed % 13 == 9
bool on_sftp(int seed) {
  return seed % kSftpEvery == 3;
}
bool on_unborn_disk(int seed) {
  return seed % kUnbornEvery == 9;
}

// The refusal keywords of records::NotDone: a row left without one of them is unexplained.
const std::set<std::string> kReasons = {
    "invalid path", "invalid name",   "missing",      "unchanged",     "name taken",
    "later batch",  "outside folder", "cross-volume", "create folder", "read-only",
    "in use",       "name too long",  "failed",       "unproven"};

// A process killed at its n-th journal write, as strace's injection of SIGKILL at a write
// would kill it: the write itself never happens. The shim stands in front of SQLite's own
// file system layer (made the default in a forked child, before the journal is opened) and
// counts every write to every file of the journal.
namespace killer {

long writes_left = 0;

int write_or_die(sqlite3_file* real, const void* data, int amount, sqlite3_int64 offset) {
  if (--writes_left == 0) ::kill(::getpid(), SIGKILL);
  return real->pMethods->xWrite(real, data, amount, offset);
}

// On a disk whose no-replace rename answers EINVAL, every move is a hard link, then the unlink
// of the old name. In a forked child armed with arm_links, the n-th link kills the process
// right after it is made: the instant between the two.
long links_left = 0;
int refuse_no_replace(int, const char*, int, const char*) {
  errno = EINVAL;
  return -1;
}
int link_then_maybe_die(int from_dir, const char* from, int to_dir, const char* to) {
  const int made = ::linkat(from_dir, from, to_dir, to, 0);
  if (made == 0 && links_left > 0 && --links_left == 0) ::kill(::getpid(), SIGKILL);
  return made;
}
void arm_links(long n) {
  links_left = n;
}

// In a forked child only: from now on, the n-th write to the journal kills this process.
void arm(long n) {
  writes_left = n;
  dravolint::testing::file_layer::install("dravolint-killer", write_or_die, nullptr);
}

}  // namespace killer

// The disk as one whose no-replace rename answers EINVAL, while this lives.
class LinkedDisk {
 public:
  explicit LinkedDisk(bool on) : on_(on) {
    if (on_)
      platform::set_no_replace_calls({killer::refuse_no_replace, killer::link_then_maybe_die});
  }
  ~LinkedDisk() {
    if (on_) platform::set_no_replace_calls({});
  }
  LinkedDisk(const LinkedDisk&) = delete;
  LinkedDisk& operator=(const LinkedDisk&) = delete;

 private:
  bool on_;
};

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

// Where a batch reached the tree: by the tree's own path (through the link left there while
// the tree is moved), by the path the tree was moved to, or through a bind mount of it.
enum class Base { home, moved, bound };

const char* base_name(Base b) {
  switch (b) {
    case Base::home:
      return "tree";
    case Base::moved:
      return "moved tree";
    case Base::bound:
      return "bind mount";
  }
  return "?";
}

// A batch is known to the chain by its id in its journal, plus this for the second user's.
constexpr std::int64_t kSecondJournal = std::int64_t{1} << 32;
std::int64_t real_id(std::int64_t key) {
  return key % kSecondJournal;
}
bool in_second(std::int64_t key) {
  return key >= kSecondJournal;
}
std::string key_name(std::int64_t key) {
  return (in_second(key) ? "B" : "") + std::to_string(real_id(key));
}

// What one batch asked for: for a rename (from, new name), for a move (from, to), paths
// relative to the tree.
struct Batch {
  std::string kind;
  Spelling spelling = Spelling::plain;
  Base base = Base::home;
  bool aged = false;
  bool second = false;  // the second user's, in their own journal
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
  std::string out = "#" + key_name(b.id) + " " + b.kind + " (" + base_name(b.base) + ", " +
                    spelling_name(b.spelling) + (b.aged ? ", aged" : "") +
                    (b.second ? ", second user" : "") + "):";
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
  std::uint64_t kills = 0;     // processes killed at a journal write
};

// Where the tree stands: at its own path, moved away (renamed), or moved away with a link
// left at its own path.
enum class Place { home, moved, moved_link };

// The folder every chain's tree is made in, and the same folder bound at another place: each
// tree is reached through the bind mount too. One mount for every chain (a mount and its
// unmount cost the system a second).
class Trees {
 public:
  Trees() : base_(made_.path()) { bind(); }
  // The other disks some chains run on. Nothing, with the reason in `why`, where this machine
  // cannot mount them.
  enum class Disk {
    // One that keeps no generations and numbers a folder made again as the one removed:
    // overlayfs whose upper layer is an ext4 file system (on a loop device, in a file in
    // memory).
    overlay,
    // An SFTP share: every name numbered afresh, no birth times, no no-replace rename.
    sftp,
    // An ext4 file system whose inodes are too small to keep birth times.
    unborn,
  };
  static std::unique_ptr<Trees> on(Disk disk, std::string& why) {
    std::unique_ptr<Trees> trees(new Trees(disk));
    why = trees->why_;
    if (!why.empty()) return nullptr;
    return trees;
  }
  const std::string& path() const { return base_; }
  // Whether the disk knows its folders by their paths alone (an SFTP share): a tree renamed
  // there is another folder, so its tree stays where it was made.
  bool by_place() const { return by_place_; }
  // `tree` (in this folder) as reached through the bind mount; empty when there is none.
  std::string bound(const std::string& tree) const {
    if (!mount_ || !mount_->mounted()) return {};
    return bound_.path() + tree.substr(base_.size());
  }

 private:
  explicit Trees(Disk disk) {
    const std::string image = made_ / "disk.img";
    const std::string ext = made_ / "ext";
    const std::string top = made_ / "top";
    if (::geteuid() != 0) {
      why_ = "not root";
      return;
    }
    fs::create_directories(ext);
    fs::create_directories(top);
    if (disk == Disk::sftp) {
      share_ = std::make_unique<SftpShare>(ext, top);
      if (!share_->mounted()) {
        why_ = "mounting sshfs over sftp-server failed";
        return;
      }
      base_ = top;
      by_place_ = true;
      bind();
      return;
    }
    if (!make_ext4_image(image, 64, disk == Disk::unborn ? "-I 128" : "")) {
      why_ = "mkfs.ext4 failed";
      return;
    }
    loop_ = std::make_unique<LoopDevice>(image);
    if (loop_->device().empty()) {
      why_ = "no loop device";
      return;
    }
    disk_ = std::make_unique<Mount>(loop_->device(), ext);
    if (!disk_->mounted()) {
      why_ = "mounting ext4 failed";
      return;
    }
    if (disk == Disk::unborn) {
      base_ = ext;
      bind();
      return;
    }
    for (const char* layer : {"/lower", "/upper", "/work"}) fs::create_directories(ext + layer);
    overlay_ = std::make_unique<Mount>("overlay", top,
                                       "-t overlay -o lowerdir=" + ext + "/lower,upperdir=" + ext +
                                           "/upper,workdir=" + ext + "/work");
    if (!overlay_->mounted()) {
      why_ = "mounting overlayfs failed";
      return;
    }
    base_ = top;
    bind();
  }
  void bind() { mount_ = std::make_unique<Mount>(base_, bound_.path(), "--bind"); }

  TempDir made_{chain_base()};
  TempDir bound_{chain_base()};
  std::string base_;
  std::string why_;
  bool by_place_ = false;
  // Unmounted in the reverse order, before the folders go.
  std::unique_ptr<LoopDevice> loop_;
  std::unique_ptr<Mount> disk_;
  std::unique_ptr<SftpShare> share_;
  std::unique_ptr<Mount> overlay_;
  std::unique_ptr<Mount> mount_;
};

// One chain: its own tree, link and journal.
class ChainRun {
 public:
  ChainRun(int seed, bool random_order, const Trees& trees)
      : seed_(seed),
        random_order_(random_order),
        tree_(trees.path()),
        linked_(linked_disk(seed)),
        disk_(linked_),
        stays_(trees.by_place()) {
    link_ = outside_ / "tree-link";
    moved_ = tree_.path() + ".moved";
    fs::create_symlink(tree_.path(), link_);
    for (const std::string& folder : kStartFolders) fs::create_directories(tree_ / folder);
    int n = 0;
    for (const std::string& file : kStartFiles) {
      write_file(tree_ / file, "drawing " + std::to_string(++n) + " first at " + file);
    }
    bound_ = trees.bound(tree_.path());
    push_state();
  }

  ~ChainRun() {
    close_probe();
    place(Place::home);
  }
  ChainRun(const ChainRun&) = delete;
  ChainRun& operator=(const ChainRun&) = delete;

  void run(Findings& findings, Tally& tally) {
    Dice dice(static_cast<std::uint64_t>(seed_) * 7919u + 17u);
    const int count = 4 + static_cast<int>(dice.below(4));
    const bool aged_chain = seed_ % kAgedEvery == 2;
    const int killed_apply = seed_ % kKillEvery == 5 ? static_cast<int>(dice.below(count)) : -1;
    // An earlier version's batches come before this version's: once a batch is written as
    // this version writes it, none after it is aged.
    bool aging = aged_chain;
    // The chances of what only some chains meet, drawn apart: every other chain runs as before.
    Dice extra(static_cast<std::uint64_t>(seed_) * 31337u + 5u);
    for (int i = 0; i < count; ++i) {
      if (dice.chance(15)) wander(dice);
      if (away_between(seed_) && i > 0 && extra.chance(kAwayPercent))
        undo_with_folder_away(extra, dice);
      const bool aged = aging && dice.chance(kAgedPercent);
      aging = aging && aged;
      const bool second = two_journals(seed_) && extra.chance(kSecondUserPercent);
      apply_one(dice, aged, second, i == killed_apply, tally);
    }
    for (const TreeState& state : states_) {
      for (const auto& [path, content] : state.files) paths_of_[content].insert(path);
    }
    standing_ = states_.front().folders;
    for (const TreeState& state : states_) {
      std::erase_if(standing_, [&](const std::string& f) { return !state.folders.contains(f); });
    }
    if (seed_ % kKillEvery == 1) sweep_newest_undo(dice, tally);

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
      for (std::int64_t id : shuffled) undo_one(id, dice);
    }
    // Whatever still stands, newest first, until an undo restores nothing more.
    for (std::size_t round = 0; round <= ids.size(); ++round) {
      bool restored = false;
      for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        const std::string& status = held_[*id].status;
        if (status != kBatchApplied && status != kBatchPartial) continue;
        restored = undo_one(*id, dice) > 0 || restored;
      }
      if (!restored) break;
    }

    place(Place::home);
    TreeState end = read_state(current());
    // An aged batch never recorded the folders it made: its undo leaves them, empty.
    std::erase_if(end.folders, [&](const std::string& f) {
      return made_by_aged_.contains(f) && !states_.front().folders.contains(f);
    });
    // Two users' journals each know only their own batches. A folder one user's batch made,
    // which held the other user's file when that batch was undone, stays (the other user's
    // undo did not make it); a folder one user's batch removed and the other's then made is
    // the other's, whose undo removes it once empty. And a row whose file the other user moved
    // on, and back, is left, explained, in a batch that ends partly undone. Every file is back
    // all the same: only empty folders differ. That much holds where every undo came newest
    // first; undone in another order, one user's undo can put back what the other's batch had
    // itself put back, with no claim in either journal to hold it: then every file stands at
    // a name it had, none lost, as checked after each undo, but not all at their first names.
    const bool comparable = !two_journals(seed_) || !random_order_;
    if (two_journals(seed_)) {
      auto empty = [](const TreeState& state, const std::string& f) {
        const auto below = state.files.lower_bound(f + "/");
        return below == state.files.end() || !below->first.starts_with(f + "/");
      };
      std::erase_if(end.folders, [&](const std::string& f) {
        return !states_.front().folders.contains(f) && empty(end, f);
      });
      for (const std::string& f : states_.front().folders) {
        if (empty(states_.front(), f)) end.folders.insert(f);
      }
    }
    if (comparable && end != states_.front()) {
      violated("restore newest first",
               "the tree after every undo is not the tree before the chain:\n" +
                   difference(states_.front(), end));
    }
    for (std::int64_t id : ids) {
      const std::string& status = held_[id].status;
      if (status != kBatchRolledBack && !two_journals(seed_)) {
        violated("restore newest first", "batch #" + key_name(id) + " ends " + status);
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
  // The journal of the batch `key` names (the first user's for 0).
  std::string journal(std::int64_t key = 0) const {
    return (in_second(key) ? data2_ : data_) / "changelog.sqlite";
  }
  // The tree's folder itself, wherever it stands now.
  std::string current() const { return place_ == Place::home ? tree_.path() : moved_; }
  Spelled spell(Base base) const {
    if (base == Base::bound) return Spelled(bound_, link_);
    if (base == Base::moved) return Spelled(moved_, link_);
    return Spelled(tree_.path(), link_);
  }
  bool reachable(Base base) const {
    // The bind mount shows the folder the tree is made in: the tree's own path there.
    if (base == Base::bound) return !bound_.empty() && place_ != Place::moved;
    if (base == Base::moved) return place_ != Place::home;
    return place_ != Place::moved;
  }

  // Moves the tree as its user would: renamed, renamed back, or moved with a link left at
  // its old place. Its folders stay the folders they are.
  void place(Place to) {
    if (to == place_) return;
    std::error_code ec;
    if (place_ == Place::moved_link) fs::remove(tree_.path(), ec);
    if (place_ == Place::home) {
      fs::rename(tree_.path(), moved_, ec);
    } else if (to == Place::home) {
      fs::rename(moved_, tree_.path(), ec);
    }
    if (to == Place::moved_link) fs::create_symlink(moved_, tree_.path(), ec);
    if (ec) violated("test setup", "moving the tree: " + ec.message());
    const char* names[] = {"renamed back", "renamed", "moved, a link left at its place"};
    log_ += "  (the tree is " + std::string(names[static_cast<int>(to)]) + ")\n";
    place_ = to;
  }
  void wander(Dice& dice) {
    if (stays_) return;
    if (place_ != Place::home) {
      place(Place::home);
    } else {
      place(dice.chance(50) ? Place::moved : Place::moved_link);
    }
  }
  // Makes the folder batch `b` was spelled through reachable again, as a user who renamed the
  // tree would before undoing it.
  void reach(const Batch& b, Dice& dice) {
    if (reachable(b.base)) return;
    if (b.base == Base::moved) place(dice.chance(50) ? Place::moved : Place::moved_link);
    if (b.base != Base::moved) place(dice.chance(50) ? Place::home : Place::moved_link);
  }

  // The tree as it stands now, recorded; every path a file has had so far is known by it.
  void push_state() {
    states_.push_back(read_state(current()));
    for (const auto& [path, content] : states_.back().files) paths_of_[content].insert(path);
  }
  // After a kill between a hard link and its unlink, a file stands under two names until the
  // journal is opened again, which settles what the dead process left: on the linked disk the
  // tree is looked at once it is. (A kill at a journal write leaves nothing to settle first.)
  void settle(const Batch& b) {
    if (!linked_) return;
    auto opened = open_changelog(journal(b.second ? kSecondJournal : 0));
    if (!opened.ok()) violated("journal error", "opening again: " + opened.error().text);
  }
  // What a kill sweep counts on this chain's disk.
  const char* point() const { return linked_ ? "link" : "write"; }
  const char* points() const { return linked_ ? "links" : "writes"; }

  // Moves everything in folder `from` into folder `into`, folders merged, then removes `from`.
  void merge_into(const std::string& from, const std::string& into) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
      const std::string target = into + "/" + entry.path().filename().string();
      if (!fs::exists(fs::symlink_status(target, ec))) {
        fs::rename(entry.path(), target, ec);
      } else if (entry.is_directory() && !entry.is_symlink() && fs::is_directory(target, ec)) {
        merge_into(entry.path().string(), target);
      } else {
        violated("test setup",
                 "cannot put " + entry.path().string() + " back: " + target + " stands");
        return;
      }
    }
    fs::remove(from, ec);
  }

  // The user renames a folder at the top of the tree away and asks for an undo of a batch still
  // applied, which no item of crosses into or out of that folder: its rows there are refused,
  // the others restored. What the undo made where the folder was goes into the folder renamed
  // away (as the user clears the way), and the folder is renamed back. Its refused rows are
  // undone later, as any others.
  void undo_with_folder_away(Dice& extra, Dice& dice) {
    std::vector<std::int64_t> standing;
    for (const Batch& b : batches_) {
      if (b.id == 0) continue;
      const std::string& status = held_[b.id].status;
      if (status == kBatchApplied || status == kBatchPartial) standing.push_back(b.id);
    }
    if (standing.empty()) return;
    const std::int64_t id = extra.pick(standing);
    const Batch& batch = *std::find_if(batches_.begin(), batches_.end(),
                                       [id](const Batch& b) { return b.id == id; });
    auto top = [](const std::string& rel) {
      const auto slash = rel.find('/');
      return slash == std::string::npos ? std::string() : rel.substr(0, slash);
    };
    std::set<std::string> tops, crossed;
    for (const auto& [path, content] : states_.back().files) {
      if (!top(path).empty()) tops.insert(top(path));
    }
    for (const auto& [from, to] : batch.items) {
      const std::string target = batch.kind == "rename" ? from : to;  // a rename stays put
      if (top(from) != top(target)) {
        crossed.insert(top(from));
        crossed.insert(top(target));
      }
    }
    std::vector<std::string> folders;
    for (const std::string& folder : tops) {
      if (!crossed.contains(folder)) folders.push_back(folder);
    }
    if (folders.empty()) return;
    const std::string folder = extra.pick(folders);
    // Sometimes the tree is not where the batch reached it either: then the undo refuses all.
    if (extra.chance(50)) reach(batch, dice);
    const std::string away = folder + " (away)";
    std::error_code ec;
    fs::rename(current() + "/" + folder, current() + "/" + away, ec);
    if (ec) {
      violated("test setup", "renaming " + folder + " away: " + ec.message());
      return;
    }
    log_ += "  (the user renames " + folder + "/ away)\n";
    undo_one(id, dice, [&] {
      const std::string at = current() + "/" + folder;
      std::error_code absent;
      if (fs::exists(fs::symlink_status(at, absent))) {
        log_ += "  (the user moves what stands at " + folder + "/ into the folder renamed away)\n";
        merge_into(at, current() + "/" + away);
      }
      std::error_code back;
      fs::rename(current() + "/" + away, at, back);
      if (back) violated("test setup", "renaming " + folder + " back: " + back.message());
      log_ += "  (the user renames " + folder + "/ back)\n";
    });
    push_state();
  }

  // The user makes again, empty, folders of the first tree that a reorganisation removed.
  void remake_emptied(Dice& dice) {
    if (!dice.chance(25)) return;
    for (const std::string& folder : states_.front().folders) {
      if (fs::exists(current() + "/" + folder)) continue;
      fs::create_directories(current() + "/" + folder);
      log_ += "  (the user makes " + folder + "/ again)\n";
    }
  }

  Result<records::ApplyResult> apply_items(const Batch& b) {
    const Spelled sp = spell(b.base);
    const std::string into = journal(b.second ? kSecondJournal : 0);
    if (b.kind == "rename") {
      std::vector<records::RenameItem> items;
      for (const auto& [from, name] : b.items) items.push_back({sp.path(b.spelling, from), name});
      return apply_rename_items(into, items);
    }
    std::vector<records::MoveItem> items;
    for (const auto& [from, to] : b.items) {
      items.push_back({sp.path(b.spelling, from), sp.path(b.spelling, to)});
    }
    return apply_move_batch(into, b.kind, sp.root(b.spelling), items);
  }
  // The key the chain knows batch `id` of `b`'s journal by.
  static std::int64_t key_of(const Batch& b, std::int64_t id) {
    return id == 0 ? 0 : id + (b.second ? kSecondJournal : 0);
  }

  void apply_one(Dice& dice, bool aged, bool second, bool killed, Tally& tally) {
    std::vector<std::string> files;
    for (const auto& [path, content] : states_.back().files) files.push_back(path);
    Batch b;
    b.second = second;
    const std::size_t kind = dice.below(10);
    b.kind = kind < 4 ? "rename" : kind < 8 ? "reorg" : "archive";
    const Spelling spellings[] = {Spelling::plain, Spelling::plain, Spelling::link, Spelling::dot,
                                  Spelling::up_down};
    b.spelling = spellings[dice.below(5)];
    const Base bases[] = {Base::home, Base::home, Base::moved, Base::bound};
    b.base = bases[dice.below(4)];
    if (!reachable(b.base)) b.base = place_ == Place::moved ? Base::moved : Base::home;
    if (!reachable(b.base)) b.base = Base::home;
    // The outside link names the tree's own path.
    if (b.spelling == Spelling::link && b.base != Base::home) b.spelling = Spelling::plain;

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

    if (killed) sweep_apply(b, tally);
    Result<records::ApplyResult> result = apply_items(b);
    if (!result.ok()) {
      violated("journal error", "applying failed: " + result.error().text);
    } else {
      b.result = result.value();
      b.id = key_of(b, b.result.batch_id);
      expect_named("apply #" + key_name(b.id), b.result);
      if (b.id != 0) {
        index_of_[b.id] = states_.size() - 1;
        if (aged) age(b.id);
        b.aged = aged;
        held_[b.id] = held(b.id);
      }
    }
    log_ += "  " + describe(b) + "\n";
    if (std::getenv("DRAVOLINT_UNDO_DUMP") != nullptr) log_ += dump(b.id);
    batches_.push_back(b);
    push_state();
    if (b.aged) {
      for (const std::string& f : states_.back().folders) {
        if (!states_[states_.size() - 2].folders.contains(f)) made_by_aged_.insert(f);
      }
    }
  }

  // Leaves batch `id` in the journal as a program from before folder identities left it:
  // rows without the folders they were in, no folders made on record, removed folders
  // without the identity they had. Each statement where this journal has its column.
  void age(std::int64_t id) {
    close_probe();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(journal(id).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      violated("journal error", "cannot age batch #" + key_name(id));
      sqlite3_close(db);
      return;
    }
    sqlite3_busy_timeout(db, 5000);
    struct Aging {
      const char* table;
      const char* column;
      const char* sql;
    };
    const Aging steps[] = {
        {"renames", "old_at", "UPDATE renames SET old_at=NULL, new_at=NULL WHERE batch_id=?1"},
        {"renames", "old_place",
         "UPDATE renames SET old_place=NULL, new_place=NULL WHERE batch_id=?1"},
        {"batches", "made_kept", "UPDATE batches SET made_kept=0 WHERE id=?1"},
        {"made_dirs", "batch_id", "DELETE FROM made_dirs WHERE batch_id=?1"},
        {"pruned_dirs", "folder_id", "UPDATE pruned_dirs SET folder_id=NULL WHERE batch_id=?1"},
        {"pruned_dirs", "at", "UPDATE pruned_dirs SET at=NULL WHERE batch_id=?1"},
    };
    for (const Aging& step : steps) {
      if (!has_column(db, step.table, step.column)) continue;
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, step.sql, -1, &stmt, nullptr) != SQLITE_OK) {
        violated("journal error", std::string("aging: ") + sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        continue;
      }
      sqlite3_bind_int64(stmt, 1, real_id(id));
      if (sqlite3_step(stmt) != SQLITE_DONE) {
        violated("journal error", std::string("aging: ") + sqlite3_errmsg(db));
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    log_ += "  (batch #" + key_name(id) + " aged)\n";
  }
  static bool has_column(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name=?2", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, column, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
  }

  // Runs `work` in a child process killed at its n-th journal write (on the linked disk: right
  // after its n-th hard link, before the unlink that follows it). True when the kill came;
  // false when the work ended first.
  bool killed_at(long n, const std::function<void()>& work) {
    close_probe();
    ::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (linked_) {
        killer::arm_links(n);
      } else {
        killer::arm(n);
      }
      work();
      ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
      violated("test setup", "cannot run a killed child");
      return false;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      violated("test setup", "the killed child ended otherwise: " + std::to_string(status));
    }
    return false;
  }

  // The key of the newest batch in the journal of `b`'s user; 0 before the journal exists.
  std::int64_t newest_batch(const Batch& b) {
    const std::int64_t side = b.second ? kSecondJournal : 0;
    if (!fs::exists(journal(side)) || !open_probe(side)) return 0;
    sqlite3_stmt* stmt = nullptr;
    std::int64_t id = 0;
    if (sqlite3_prepare_v2(probe(side), "SELECT coalesce(max(id), 0) FROM batches", -1, &stmt,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      id = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return key_of(b, id);
  }

  // Applies `b` killed at each of its journal writes in turn. After each kill every file
  // stands where it stood or where the batch puts it, none lost or doubled; the journal is
  // opened again and the killed batch undone, which gives back the tree as it was. The batch
  // itself is then applied by the caller.
  void sweep_apply(const Batch& b, Tally& tally) {
    const TreeState before = read_state(current());
    std::map<std::string, std::set<std::string>> allowed;  // content -> where it may stand
    for (const auto& [path, content] : before.files) allowed[content].insert(path);
    for (const auto& [from, to] : b.items) {
      const auto file = before.files.find(from);
      if (file == before.files.end()) continue;
      const std::string target =
          b.kind == "rename" ? (folder_of(from).empty() ? to : folder_of(from) + "/" + to) : to;
      allowed[file->second].insert(target);
    }
    for (long n = 1;; ++n) {
      if (n > kMaxKillPoints) {
        violated("kill", "the apply was still killed after " + std::to_string(n) + " " + points());
        return;
      }
      const std::int64_t last = newest_batch(b);
      const bool killed = killed_at(n, [&] { (void)apply_items(b); });
      const std::string which =
          "apply of [" + describe(b) + "] killed at " + point() + " " + std::to_string(n) + ": ";
      if (killed) {
        ++tally.kills;
        settle(b);
        const TreeState now = read_state(current());
        for (const auto& [path, content] : now.files) {
          const auto may = allowed.find(content);
          if (may == allowed.end() || !may->second.contains(path)) {
            violated("kill", which + path + " holds " + content + ", a name that file never had");
          }
        }
        check_same_files(which, now);
      }
      const std::int64_t id = newest_batch(b);
      if (id > last) {
        auto undone = undo_batch(journal(id), real_id(id));
        if (!undone.ok()) {
          violated("kill", which + "its undo: " + undone.error().text);
        } else {
          expect_named(which + "its undo", undone.value());
        }
      }
      const TreeState after = read_state(current());
      if (after != before) {
        violated("kill", which + "opened again and undone, the tree is not as it was:\n" +
                             difference(before, after));
        return;
      }
      if (!killed) return;
    }
  }

  // Undoes the newest batch killed at each of its journal writes in turn. After each kill
  // every file stands at a name it had, none lost or doubled; the undo run again (which opens
  // the journal again) gives back the tree before the batch, and the batch is applied again
  // for the next kill point.
  void sweep_newest_undo(Dice& dice, Tally& tally) {
    auto newest =
        std::find_if(batches_.rbegin(), batches_.rend(), [](const Batch& b) { return b.id != 0; });
    if (newest == batches_.rend() || newest->aged) return;
    Batch& b = *newest;
    const std::size_t index = index_of_.at(b.id);
    const TreeState before_batch = states_[index];
    const TreeState after_batch = read_state(current());
    for (long n = 1;; ++n) {
      if (n > kMaxKillPoints) {
        violated("kill", "the undo was still killed after " + std::to_string(n) + " " + points());
        return;
      }
      reach(b, dice);
      const std::int64_t id = b.id;
      const bool killed = killed_at(n, [&] { (void)undo_batch(journal(id), real_id(id)); });
      if (!killed) {
        held_[id] = held(id);
        log_ += "  undo #" + key_name(id) + " run whole in a child\n";
        return;
      }
      ++tally.kills;
      const std::string which =
          "undo #" + key_name(id) + " killed at " + point() + " " + std::to_string(n) + ": ";
      settle(b);
      check_names(which, read_state(current()));
      check_same_files(which, read_state(current()));
      auto undone = undo_batch(journal(id), real_id(id));
      if (!undone.ok()) {
        violated("kill", which + "run again: " + undone.error().text);
        return;
      }
      expect_named(which + "run again", undone.value());
      const TreeState restored = read_state(current());
      if (restored != before_batch) {
        violated("kill", which + "run again, the tree is not as before the batch:\n" +
                             difference(before_batch, restored));
        return;
      }
      auto again = apply_items(b);
      if (!again.ok()) {
        violated("kill", which + "applying the batch again: " + again.error().text);
        return;
      }
      const TreeState reapplied = read_state(current());
      if (reapplied != after_batch || again.value().batch_id == 0) {
        violated("kill",
                 which + "the batch applied again differs:\n" + difference(after_batch, reapplied));
        return;
      }
      index_of_.erase(id);
      held_.erase(id);
      b.id = key_of(b, again.value().batch_id);
      b.result = again.value();
      index_of_[b.id] = index;
      held_[b.id] = held(b.id);
      log_ += std::string("  (undo killed at ") + point() + " " + std::to_string(n) +
              ", redone; the batch applied again is #" + key_name(b.id) + ")\n";
    }
  }

  void expect_named(const std::string& which, const records::ApplyResult& r) {
    for (const records::NotDone& left : r.not_done) {
      if (!kReasons.contains(left.reason)) {
        violated("(b) accounting",
                 which + ": " + left.old_path + " left with reason [" + left.reason + "]");
      }
    }
  }

  // (a) every file stands at a path it had in some recorded state.
  void check_names(const std::string& which, const TreeState& now) {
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
  }
  // (c) no file lost, none doubled.
  void check_same_files(const std::string& which, const TreeState& now) {
    std::multiset<std::string> contents, first;
    for (const auto& [path, content] : now.files) contents.insert(content);
    for (const auto& [path, content] : states_.front().files) first.insert(content);
    if (contents != first) {
      violated("(c) lost or doubled",
               which + "the files are not those of the chain:\n" + describe(now));
    }
  }

  // Undoes batch `id` and checks every invariant of an undo; returns the files it restored.
  // With `meanwhile`, the user steps it takes run after the undo, before anything is checked.
  std::uint64_t undo_one(std::int64_t id, Dice& dice, const std::function<void()>& meanwhile = {}) {
    const Batch& batch = *std::find_if(batches_.begin(), batches_.end(),
                                       [id](const Batch& b) { return b.id == id; });
    if (!meanwhile) {
      reach(batch, dice);
      remake_emptied(dice);
    }
    const Held before_undo = held_[id];
    const std::int64_t before = before_undo.to_restore();
    auto preview = preview_undo(journal(id), real_id(id), kHistorySearchCap);
    auto undone = undo_batch(journal(id), real_id(id));
    if (meanwhile) meanwhile();
    if (!undone.ok()) {
      log_ += "  undo #" + key_name(id) + ": error " + undone.error().text + "\n";
      violated("journal error", "undo #" + key_name(id) + ": " + undone.error().text);
      return 0;
    }
    const records::ApplyResult& r = undone.value();
    log_ += "  undo #" + key_name(id) + ": " + describe(r) + "\n";
    if (std::getenv("DRAVOLINT_UNDO_DUMP") != nullptr) log_ += dump(id);
    restored_ += r.applied;
    const std::string which = "undo #" + key_name(id) + ": ";

    // The preview answers as the undo then does.
    if (!preview.ok()) {
      violated("journal error", which + "its preview: " + preview.error().text);
    } else if (preview.value().restorable.value_or(-1) != static_cast<std::int64_t>(r.applied)) {
      violated("(b) preview", which + "the preview said " +
                                  std::to_string(preview.value().restorable.value_or(-1)) +
                                  " can be undone, the undo restored " + std::to_string(r.applied));
    }

    const TreeState now = read_state(current());
    check_names(which, now);
    // (b) every row left is explained, and the counts agree with the journal.
    if (r.not_done.size() != r.skipped || r.messages.size() != r.skipped) {
      violated("(b) accounting", which + "skipped " + std::to_string(r.skipped) + " but " +
                                     std::to_string(r.not_done.size()) + " rows left and " +
                                     std::to_string(r.messages.size()) + " messages");
    }
    expect_named(which, r);
    const std::string status_before = held_[id].status;
    const Held after_undo = held_[id] = held(id);
    const std::int64_t after = after_undo.to_restore();
    if (static_cast<std::int64_t>(r.applied + r.skipped) > before ||
        after != static_cast<std::int64_t>(r.skipped)) {
      violated("(b) accounting", which + "applied " + std::to_string(r.applied) + " + skipped " +
                                     std::to_string(r.skipped) + " of " + std::to_string(before) +
                                     " rows to restore, " + std::to_string(after) + " still done");
    }
    // Undone once every row is back; partly undone while some row is back and some is left;
    // as it was where nothing of it is back.
    const bool any_back =
        std::any_of(after_undo.rows.begin(), after_undo.rows.end(),
                    [](const auto& row) { return row.second.second == kRowRolledBack; });
    const std::string want = r.skipped == 0 ? std::string(kBatchRolledBack)
                             : any_back     ? std::string(kBatchPartial)
                                            : status_before;
    if (after_undo.status != want) {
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
    check_same_files(which, now);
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
  // The reader of the journal of the batch `key` names.
  sqlite3*& probe(std::int64_t key) { return probes_[in_second(key) ? 1 : 0]; }
  bool open_probe(std::int64_t key = 0) {
    sqlite3*& reader = probe(key);
    if (reader != nullptr) return true;
    if (sqlite3_open_v2(journal(key).c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
      violated("journal error", "cannot read the journal: " + std::string(sqlite3_errmsg(reader)));
      sqlite3_close(reader);
      reader = nullptr;
      return false;
    }
    return true;
  }
  // A child process opens the journal afresh: no connection of this process stays open
  // across a fork.
  void close_probe() {
    for (sqlite3*& reader : probes_) {
      sqlite3_close(reader);
      reader = nullptr;
    }
  }
  Held held(std::int64_t id) {
    Held h;
    if (!open_probe(id)) return h;
    sqlite3_stmt* stmt = nullptr;
    const char* sql =
        "SELECT b.status, r.id, r.old_path, r.status FROM renames r JOIN batches b ON b.id = "
        "r.batch_id WHERE r.batch_id = ?1";
    if (sqlite3_prepare_v2(probe(id), sql, -1, &stmt, nullptr) != SQLITE_OK) {
      violated("journal error",
               "cannot read the journal: " + std::string(sqlite3_errmsg(probe(id))));
      return h;
    }
    sqlite3_bind_int64(stmt, 1, real_id(id));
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

  // The journal's notes, for reading a failing chain (DRAVOLINT_UNDO_DUMP=1).
  std::string dump(std::int64_t key) {
    std::string out;
    if (!open_probe(key)) return out;
    const char* queries[] = {
        "SELECT 'batch', id, status, root, root_id FROM batches",
        "SELECT 'row', batch_id, status, old_path, new_path, old_at, new_at, old_place, "
        "new_place FROM renames",
        "SELECT 'pruned', batch_id, path, folder_id, made_again, at FROM pruned_dirs",
        "SELECT 'made', batch_id, path, folder_id, at, taken_over FROM made_dirs"};
    for (const char* sql : queries) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(probe(key), sql, -1, &stmt, nullptr) != SQLITE_OK) continue;
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        out += "      |";
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
          const unsigned char* t = sqlite3_column_text(stmt, i);
          std::string text = t ? reinterpret_cast<const char*>(t) : "NULL";
          for (const std::string& base : {tree_.path(), moved_, bound_, link_}) {
            if (base.empty()) continue;
            for (std::size_t at; (at = text.find(base)) != std::string::npos;)
              text.replace(at, base.size(),
                           base == tree_.path() ? "T"
                           : base == moved_     ? "M"
                           : base == bound_     ? "B"
                                                : "L");
          }
          out += " " + text;
        }
        out += "\n";
      }
      sqlite3_finalize(stmt);
    }
    out += "      | folders:";
    for (auto it = fs::recursive_directory_iterator(current());
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && !it->is_symlink())
        out += " " + fs::relative(it->path(), current()).generic_string() + "=" +
               std::to_string(
                   platform::file_id(it->path().string()).value_or(platform::FileId{}).inode);
    }
    return out + "\n";
  }

  // A stored path, however the batch spelled it, as a path below the tree.
  std::string relative(const std::string& stored) const {
    std::string path = stored;
    for (const std::string& other : {link_, moved_, bound_}) {
      if (!other.empty() && path.starts_with(other + "/"))
        path = tree_.path() + path.substr(other.size());
    }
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
  TempDir tree_;
  TempDir data_{chain_base()};
  TempDir data2_{chain_base()};  // the second user's data folder
  TempDir outside_{chain_base()};
  bool linked_;  // the tree's disk moves by link and unlink
  LinkedDisk disk_;
  bool stays_;  // the tree is never moved: its disk knows folders by their paths alone
  std::string link_;
  std::string moved_;  // where the tree stands while it is moved
  std::string bound_;  // the tree through the bind mount; empty when there is none
  Place place_ = Place::home;
  std::vector<Batch> batches_;
  std::vector<TreeState> states_;  // before the chain, then after each batch
  std::map<std::string, std::set<std::string>> paths_of_;  // content -> every path it had
  std::set<std::string> standing_;                // folders present in every recorded state
  std::set<std::string> made_by_aged_;            // folders an aged batch made
  std::map<std::int64_t, Held> held_;             // each batch as the journal held it last
  std::map<std::int64_t, std::size_t> index_of_;  // batch id -> the state before it
  // The test's own readers of the two journals, kept open between forks (connections that read
  // only between the batches, never holding a lock while one runs).
  sqlite3* probes_[2] = {nullptr, nullptr};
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

// The chains run as kShares cases, each a run of consecutive chains: minutes of chains in one
// case would hold up the shard of the journal's program it falls in (its cases run as a few
// tests side by side), where shares in a row fall in different shards. A run of consecutive
// chains meets each kind of chain (the remainders above), and is tallied as a whole.
constexpr int kShares = 8;

class UndoProperty : public ::testing::TestWithParam<int> {};

TEST_P(UndoProperty, RandomChainsUndoneInAnyOrderKeepEveryFileAndNewestFirstRestoresTheTree) {
  std::vector<int> seeds;
  if (const char* one = std::getenv("DRAVOLINT_UNDO_SEED"); one && *one) {
    seeds.push_back(std::atoi(one));
  } else {
    // DRAVOLINT_UNDO_CHAINS=<n> runs chains 1 to n instead, <from>-<to> chains from to to (a
    // long run before a release, in several processes at once).
    const std::string chains =
        std::getenv("DRAVOLINT_UNDO_CHAINS") ? std::getenv("DRAVOLINT_UNDO_CHAINS") : "";
    const std::size_t dash = chains.find('-');
    const int first = dash == std::string::npos ? 1 : std::atoi(chains.c_str());
    const int last = chains.empty()
                         ? kChains
                         : std::atoi(chains.c_str() + (dash == std::string::npos ? 0 : dash + 1));
    for (int seed = std::max(first, 1); seed <= last; ++seed) seeds.push_back(seed);
    seeds.insert(seeds.end(), std::begin(kFoundFaults), std::end(kFoundFaults));
  }
  // This case's share: every chain runs in exactly one.
  const std::size_t share = static_cast<std::size_t>(GetParam());
  seeds = std::vector<int>(
      seeds.begin() + static_cast<std::ptrdiff_t>(seeds.size() * share / kShares),
      seeds.begin() + static_cast<std::ptrdiff_t>(seeds.size() * (share + 1) / kShares));
  if (seeds.empty()) GTEST_SKIP() << "no chain falls in this share";
  Findings random_order, newest_first;
  Tally tally;
  const Trees trees;
  // Each other disk mounted for the first chain that needs it.
  std::map<Trees::Disk, std::unique_ptr<Trees>> disks;
  auto disk_for = [&disks](Trees::Disk disk, const char* what) -> const Trees* {
    auto known = disks.find(disk);
    if (known == disks.end()) {
      std::string why;
      known = disks.emplace(disk, Trees::on(disk, why)).first;
      if (!known->second) {
        std::cerr << what << " cannot be mounted here (" << why
                  << "): its chains run in the folder in memory\n";
      }
    }
    return known->second.get();
  };
  for (int seed : seeds) {
    const Trees* on = nullptr;
    if (on_overlay(seed)) {
      on = disk_for(Trees::Disk::overlay, "overlayfs over ext4");
    } else if (on_sftp(seed)) {
      on = disk_for(Trees::Disk::sftp, "an SFTP share (sshfs over sftp-server)");
    } else if (on_unborn_disk(seed)) {
      on = disk_for(Trees::Disk::unborn, "ext4 without birth times");
    }
    if (on == nullptr) on = &trees;
    if (seed % kNewestFirstEvery == 0) {
      ChainRun(seed, false, *on).run(newest_first, tally);
    } else {
      ChainRun(seed, true, *on).run(random_order, tally);
    }
  }
  // Most items are carried out (about nine in ten today): the chains undo real moves, not
  // refusals.
  if (seeds.size() > 1) {
    EXPECT_GE(tally.carried * 10, tally.items * 7)
        << tally.carried << " of " << tally.items << " items carried out";
    EXPECT_GT(tally.kills, 0u) << "no process was killed at a journal write";
  }
  EXPECT_TRUE(random_order.empty()) << "random order, then newest first:\n"
                                    << summary(random_order);
  EXPECT_TRUE(newest_first.empty()) << "newest first:\n" << summary(newest_first);
}

INSTANTIATE_TEST_SUITE_P(Chains, UndoProperty, ::testing::Range(0, kShares), [](const auto& info) {
  return "share_" + std::to_string(info.param + 1) + "_of_" + std::to_string(kShares);
});

}  // namespace
}  // namespace dravolint::journal
