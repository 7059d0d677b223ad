// The capped reader and the JSON store mechanism on real files: what a load makes of every
// kind of thing at the store's name, the numbered set-aside, and writers in two processes.
#include "platform/json_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/file_read.h"
#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::list_tree;
using dravolint::testing::read_file;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;

// A FIFO read without care waits for a writer for ever: the whole program dies instead of
// hanging the test run.
class HangGuard {
 public:
  HangGuard() { ::alarm(20); }
  ~HangGuard() { ::alarm(0); }
};

// Puts `kind` at `path`: "file:TEXT", "folder", "fifo", "link:TARGET".
void place(const std::string& path, const std::string& kind) {
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
  if (kind.rfind("file:", 0) == 0) {
    write_file(path, kind.substr(5));
  } else if (kind == "folder") {
    write_file(path + "/keep.txt", "keep");
  } else if (kind == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (kind.rfind("link:", 0) == 0) {
    ASSERT_EQ(::symlink(kind.substr(5).c_str(), path.c_str()), 0);
  }
}

struct ReadCase {
  std::string name;
  std::string kind;      // see place(); "none" for nothing
  std::string expected;  // the text, or "error:" + the error text
};

const ReadCase kReadCases[] = {
    {"regular", "file:abc", "abc"},
    {"empty", "file:", ""},
    {"at_the_cap", "file:0123456789", "0123456789"},
    {"over_the_cap", "file:0123456789x", "error:the file is larger than 10 bytes"},
    {"missing", "none", "error:No such file or directory (os error 2)"},
    {"folder", "folder", "error:not a regular file (a folder, device or pipe)"},
    {"fifo", "fifo", "error:not a regular file (a folder, device or pipe)"},
    {"device_behind_a_link", "link:/dev/zero",
     "error:not a regular file (a folder, device or pipe)"},
    {"link_to_a_file", "link:target", "linked"},
};

class ReadRegularFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRegularFile, ReadsOnlyRegularFilesUpToTheCap) {
  HangGuard guard;
  TempDir dir;
  write_file(dir / "target", "linked");
  place(dir / "f", GetParam().kind);
  auto got = read_regular_file(dir / "f", 10);
  const std::string seen = got.ok() ? got.value() : "error:" + got.error().text;
  EXPECT_EQ(seen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Platform, ReadRegularFile, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return info.param.name; });

TEST(ReadRegularFile, KeepsTheErrorNumberBesideTheText) {
  TempDir dir;
  auto missing = read_regular_file(dir / "nothing", kStoreReadCap);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().os_errno, ENOENT);
}

// A store of one whole number, written as its digits: enough to tell the mechanism's
// behaviour from any record's.
JsonStore<long> counter_store(const std::string& path) {
  return JsonStore<long>(
      path,
      [](std::string_view text) -> Result<long> {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
          return Error{"not a count"};
        }
        return std::stol(std::string(text));
      },
      [](const long& n) { return std::to_string(n); }, [] { return -1L; });
}

struct LoadCase {
  std::string name;
  std::string kind;  // see place(); "none" for nothing
  long value;        // what the load gives
  bool set_aside;    // whether the thing at the name went to "count.corrupt"
};

const LoadCase kLoadCases[] = {
    {"missing", "none", -1, false},
    {"good", "file:42", 42, false},
    {"empty", "file:", -1, true},
    {"not_utf8", "file:4\xff", -1, true},
    {"wrong_shape", "file:[4]", -1, true},
    {"folder", "folder", -1, true},
    {"fifo", "fifo", -1, true},
    {"device_behind_a_link", "link:/dev/zero", -1, true},
    {"dangling_link", "link:nowhere", -1, true},
};

class JsonStoreLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(JsonStoreLoad, GivesTheRecordOrSetsTheDamageAsideThenSavesFresh) {
  HangGuard guard;
  const LoadCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / "data/count";
  if (c.kind != "none") place(path, c.kind);
  // A FIFO cannot be listed by the test's own helper; the cases that write nothing are
  // plain files.
  const auto before = c.set_aside ? std::vector<std::string>{} : list_tree(dir.path());
  const auto store = counter_store(path);

  const StoreLoad<long> load = store.load();
  EXPECT_EQ(load.value, c.value);
  ASSERT_EQ(load.set_aside_path.has_value(), c.set_aside);
  // The kept file waits for an answer to name it, once.
  EXPECT_EQ(take_set_aside_note(path), load.set_aside_path);
  EXPECT_EQ(take_set_aside_note(path), std::nullopt);
  if (!c.set_aside) {
    EXPECT_EQ(list_tree(dir.path()), before);  // a plain load writes nothing
    return;
  }
  EXPECT_EQ(*load.set_aside_path, path + ".corrupt");
  struct stat st {};
  EXPECT_NE(::lstat(path.c_str(), &st), 0);
  if (c.kind.rfind("file:", 0) == 0) {
    EXPECT_EQ(read_file(path + ".corrupt"), c.kind.substr(5));
  }
  if (c.kind == "folder") {
    EXPECT_EQ(read_file(path + ".corrupt/keep.txt"), "keep");
  }

  auto saved = store.update([](long& n) -> Status {
    n = 7;
    return Ok{};
  });
  ASSERT_TRUE(saved.ok()) << saved.error().text;
  EXPECT_EQ(read_file(path), "7");
  EXPECT_EQ(store.load().value, 7);
}

INSTANTIATE_TEST_SUITE_P(Platform, JsonStoreLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return info.param.name; });

// Whichever reader meets the damage, a load or an update, the kept file is noted for the
// store's next answer; two kept before an answer are named one after the other, oldest first,
// and another store's note is its own.
TEST(JsonStoreNotes, EverySetAsideIsNotedOnceOldestFirst) {
  TempDir dir;
  const std::string path = dir / "data/count";
  const std::string other = dir / "data/other";
  const auto store = counter_store(path);
  place(path, "file:not a number");
  EXPECT_EQ(store.load().value, -1);
  write_file(path, "[4]");
  auto updated = store.update([](long& n) -> Status {
    n = 5;
    return Ok{};
  });
  ASSERT_TRUE(updated.ok()) << updated.error().text;
  place(other, "file:x");
  EXPECT_EQ(counter_store(other).load().value, -1);

  EXPECT_EQ(take_set_aside_note(path), path + ".corrupt");
  EXPECT_EQ(take_set_aside_note(path), path + ".corrupt.2");
  EXPECT_EQ(take_set_aside_note(path), std::nullopt);
  EXPECT_EQ(read_file(path + ".corrupt.2"), "[4]");
  EXPECT_EQ(take_set_aside_note(other), other + ".corrupt");
}

TEST(JsonStore, ALaterDamagedFileNeverReplacesAnEarlierCopy) {
  TempDir dir;
  const std::string path = dir / "count";
  const auto store = counter_store(path);
  for (const char* text : {"first", "second", "third"}) {
    write_file(path, text);
    (void)store.load();
  }
  EXPECT_EQ(read_file(path + ".corrupt"), "first");
  EXPECT_EQ(read_file(path + ".corrupt.2"), "second");
  EXPECT_EQ(read_file(path + ".corrupt.3"), "third");
}

TEST(JsonStore, AFailedChangeWritesNothing) {
  TempDir dir;
  const std::string path = dir / "count";
  write_file(path, "5");
  auto refused = counter_store(path).update([](long& n) -> Status {
    n = 99;
    return Error{"no"};
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "no");
  EXPECT_EQ(read_file(path), "5");
}

// A store whose record is its own text, so a test can make it any size.
JsonStore<std::string> text_store(const std::string& path) {
  return JsonStore<std::string>(
      path, [](std::string_view text) -> Result<std::string> { return std::string(text); },
      [](const std::string& text) { return text; }, [] { return std::string("default"); });
}

// Restores the real cap however a test ends.
class CapGuard {
 public:
  explicit CapGuard(std::size_t cap) { set_store_size_cap(cap); }
  ~CapGuard() { set_store_size_cap(kStoreReadCap); }
};

struct SizeCase {
  std::string name;
  std::size_t cap;
  std::size_t size;     // of the text saved
  std::string refusal;  // empty when the save succeeds
};

const SizeCase kSizeCases[] = {
    {"under_the_cap", 100, 99, ""},
    {"at_the_cap", 100, 100, ""},
    {"one_byte_over", 100, 101,
     "couldn't save store.json: it would be 101 bytes, more than the 100 bytes the program can "
     "read back, so it was left as it was"},
    // The real cap, in the words a user meets: past it, a load would set the file aside.
    {"past_the_real_cap", kStoreReadCap, kStoreReadCap + 1,
     "couldn't save store.json: it would be 64.1 MB, more than the 64 MB the program can read "
     "back, so it was left as it was"},
};

class JsonStoreSize : public ::testing::TestWithParam<SizeCase> {};

// Whatever a save writes, the next load reads; a save that a load would refuse is refused
// itself, before anything is written, through both ways of saving.
TEST_P(JsonStoreSize, WritesNothingALoadWouldRefuse) {
  const SizeCase& c = GetParam();
  CapGuard cap(c.cap);
  TempDir dir;
  const std::string path = dir / "store.json";
  write_file(path, "before");
  const auto store = text_store(path);
  const std::string text(c.size, 'x');

  const Status saved = store.save(text);
  auto updated = store.update([&](std::string& value) -> Status {
    value = text;
    return Ok{};
  });
  if (c.refusal.empty()) {
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    ASSERT_TRUE(updated.ok()) << updated.error().text;
    const StoreLoad<std::string> load = store.load();
    EXPECT_EQ(load.value, text);
    EXPECT_FALSE(load.set_aside_path.has_value());
    return;
  }
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text, c.refusal);
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error().text, c.refusal);
  for (const std::string& entry : list_tree(dir.path())) {  // no temporary left behind
    EXPECT_TRUE(entry.starts_with("store.json:") || entry.starts_with("store.json.lock:")) << entry;
  }
  EXPECT_EQ(read_file(path), "before");
  EXPECT_EQ(store.load().value, "before");
}

INSTANTIATE_TEST_SUITE_P(Platform, JsonStoreSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return info.param.name; });

// Two real processes each add one to the count many times over. Without the lock file one
// process reads the count, the other writes a higher one, and the first writes back its own:
// increments vanish although every call succeeded. Each child waits for the lock as long as
// it takes: the lock keeps no queue, and on a busy machine the other child's run of saves can
// hold it past the usual wait, which would answer busy (nothing written, nothing lost).
TEST(JsonStore, WritersInTwoProcessesLoseNothing) {
  constexpr int kRounds = 3;
  constexpr long kPerProcess = 150;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    const std::string path = dir / "count";
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        set_store_lock_wait(std::chrono::minutes(10));
        const auto store = counter_store(path);
        for (long i = 0; i < kPerProcess; ++i) {
          auto added = store.update([](long& n) -> Status {
            n = n < 0 ? 1 : n + 1;
            return Ok{};
          });
          if (!added.ok()) ::_exit(1);
        }
        ::_exit(0);
      }
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(counter_store(path).load().value, 2 * kPerProcess) << "round " << round;
  }
}

}  // namespace
}  // namespace dravolint::platform
