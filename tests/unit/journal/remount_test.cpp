// The folder a batch was carried out beneath comes back under another device number (its disk
// in another USB port, on another loop device, remounted over the network): the undo restores
// the batch there. Another folder standing at that path since is refused, in words that say
// so, and nothing in it is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/rows.h"
#include "platform/folder_identity.h"
#include "support/journal_fixture.h"
#include "support/mounts.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;
using records::ApplyResult;

// The batch's files, relative to the folder it is carried out beneath.
const std::vector<std::string> kSources = {"a.dwg", "b.dwg", "c.dwg", "sub/d.dwg", "sub/e.dwg"};

// Where the batch puts `source`: renamed in its folder, or moved into "sorted/".
std::string target_of(std::string_view kind, const std::string& source) {
  if (kind == kKindRename) {
    const std::size_t slash = source.rfind('/');
    const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    return source.substr(0, at) + "new-" + source.substr(at);
  }
  return "sorted/" + source;
}

// Carries out a batch of `kind` over kSources beneath `root`.
Result<ApplyResult> apply_in(const std::string& journal, std::string_view kind,
                             const std::string& root) {
  if (kind == kKindRename) {
    std::vector<records::RenameItem> items;
    for (const std::string& source : kSources) {
      const std::string target = target_of(kind, source);
      items.push_back({root + "/" + source, target.substr(target.rfind('/') + 1)});
    }
    return apply_rename_items(journal, items);
  }
  std::vector<records::MoveItem> items;
  for (const std::string& source : kSources) {
    items.push_back({root + "/" + source, root + "/" + target_of(kind, source)});
  }
  return apply_move_batch(journal, kind, root, items);
}

// The identity the journal keeps for a batch, and a way to write another in its place.
std::string kept_id(const std::string& journal, std::int64_t batch) {
  const auto rows =
      query_rows(journal, "SELECT root_id FROM batches WHERE id=" + std::to_string(batch));
  return rows.empty() ? std::string() : rows[0];
}
void keep_id(const std::string& journal, std::int64_t batch, const std::string& id) {
  auto db = open_changelog(journal);
  ASSERT_TRUE(db.ok()) << db.error().text;
  const std::string sql =
      "UPDATE batches SET root_id='" + id + "' WHERE id=" + std::to_string(batch);
  ASSERT_TRUE(exec_sql(raw_db(*db), sql.c_str()).ok());
}

// The identity as a remount under another device number leaves it. A disk that names itself
// (the machine's own, as these tests run) keeps its text: the device number is not in it.
// An earlier version's form, "device:inode[:more]", gets another device number.
std::string other_device(const std::string& id, const std::string&) {
  if (id.empty() || id[0] < '0' || id[0] > '9') return id;
  const std::size_t colon = id.find(':');
  return std::to_string(std::stoull(id.substr(0, colon)) + 1) + id.substr(colon);
}
// The form an earlier version kept for the folder at `root`: "device:inode" alone, before
// file-system names were kept.
std::string old_form(const std::string&, const std::string& root) {
  auto folder = platform::open_folder(root);
  if (!folder.ok()) return {};
  const std::string id = root_id_text(platform::folder_identity(*folder));
  const std::size_t second = id.find(':', id.find(':') + 1);
  return id.substr(0, second);
}

// The message of an undo that meets another folder at the batch's folder.
std::string replaced(const std::string& root, const std::string& current) {
  return "undo skipped (" + root + " is no longer the folder this batch changed): " + current;
}

// `root` moves aside to `held`, and a new folder at its path holds a file at each path the
// batch left a file at: another folder, which the undo must not take for the batch's.
void put_other_folder_at(const std::string& root, const std::string& held) {
  ASSERT_EQ(std::rename(root.c_str(), held.c_str()), 0);
  for (const std::string& entry : list_tree(held)) {
    if (entry.ends_with("/")) continue;
    write_file(root + "/" + entry.substr(0, entry.rfind(':')), "other!");
  }
}
void put_back(const std::string& root, const std::string& held) {
  std::filesystem::remove_all(root);
  ASSERT_EQ(std::rename(held.c_str(), root.c_str()), 0);
}

// What an undo that refused the whole batch answers: every row, newest first, named.
ApplyResult refused_whole(std::int64_t batch, std::string_view kind, const std::string& root) {
  ApplyResult result{batch, 0, kSources.size(), {}};
  for (auto it = kSources.rbegin(); it != kSources.rend(); ++it) {
    result.messages.push_back(replaced(root, root + "/" + target_of(kind, *it)));
    result.not_done.push_back({root + "/" + *it, "outside folder", 0});
  }
  return result;
}

struct RemountCase {
  std::string name;
  std::string_view kind;
  // The identity as the journal then holds it, from the one it holds and the batch's folder.
  std::string (*rewrite)(const std::string&, const std::string&);
  bool other_folder;  // another folder stands at the batch's folder's path
};
void PrintTo(const RemountCase& c, std::ostream* out) {
  *out << c.name;
}

std::string old_form_other_device(const std::string& id, const std::string& root) {
  return other_device(old_form(id, root), root);
}

class Remounted : public JournalCases<RemountCase> {};

TEST_P(Remounted, TheSameFolderIsUndoneAndAnotherIsRefused) {
  const RemountCase& c = GetParam();
  const std::string root = at("job");
  build_tree(root, kSources);
  const auto before = list_tree(tree_.path());
  auto applied = apply_in(journal(), c.kind, root);
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  ASSERT_EQ(applied->applied, kSources.size());
  const std::int64_t batch = applied->batch_id;
  keep_id(journal(), batch, c.rewrite(kept_id(journal(), batch), root));

  if (c.other_folder) {
    put_other_folder_at(root, at("held"));
    const auto other = list_tree(root);
    EXPECT_EQ(undo(batch), refused_whole(batch, c.kind, root));
    EXPECT_EQ(list_tree(root), other);
    EXPECT_EQ(batch_status(journal(), batch), "applied");
    put_back(root, at("held"));
  }
  EXPECT_EQ(undo(batch), (ApplyResult{batch, kSources.size(), 0, {}}));
  EXPECT_EQ(list_tree(tree_.path()), before);
  EXPECT_EQ(batch_status(journal(), batch), "rolledback");
}

const RemountCase kRemounts[] = {
    {"rename_device_changed", kKindRename, other_device, false},
    {"reorg_device_changed", kKindReorg, other_device, false},
    {"archive_device_changed", kKindArchive, other_device, false},
    // A journal written before the file system's name was kept: after a remount the inode
    // tells the folder.
    {"rename_old_journal_device_changed", kKindRename, old_form_other_device, false},
    {"reorg_old_journal_device_changed", kKindReorg, old_form_other_device, false},
    {"rename_other_folder_device_changed", kKindRename, other_device, true},
    {"reorg_other_folder_device_changed", kKindReorg, other_device, true},
    {"rename_other_folder_old_journal", kKindRename, old_form, true},
    {"reorg_other_folder_old_journal_device_changed", kKindReorg, old_form_other_device, true},
};
INSTANTIATE_TEST_SUITE_P(Journal, Remounted, ::testing::ValuesIn(kRemounts),
                         [](const auto& info) { return info.param.name; });

// A real disk: an ext4 file system in a file, carried out on one loop device and brought back
// on another. Needs a machine that lets this process make loop devices and mount them.
dev_t device_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

class RemountedDisk : public JournalCases<std::string_view> {};

TEST_P(RemountedDisk, OnAnotherLoopDeviceTheUndoRestoresTheBatch) {
  const std::string_view kind = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a disk needs root, which this run lacks";
  TempDir disk;
  const std::string image = disk / "disk.img";
  if (!make_ext4_image(image, 16)) GTEST_SKIP() << "mkfs.ext4 is not available";
  const std::string mount_point = disk / "mnt";
  ASSERT_TRUE(std::filesystem::create_directory(mount_point));
  const std::string root = mount_point + "/job";

  auto first = std::make_unique<LoopDevice>(image);
  if (first->device().empty()) GTEST_SKIP() << "this machine gives no loop device";
  std::optional<Mount> mounted;
  mounted.emplace(first->device(), mount_point);
  if (!mounted->mounted()) GTEST_SKIP() << "this machine does not allow mounting a disk";
  build_tree(root, kSources);
  const auto before = list_tree(mount_point);
  const dev_t device_then = device_of(root);
  auto applied = apply_in(journal(), kind, root);
  ASSERT_TRUE(applied.ok()) << applied.error().text;
  ASSERT_EQ(applied->applied, kSources.size());
  const std::int64_t batch = applied->batch_id;
  ASSERT_TRUE(mounted->unmount());
  mounted.reset();

  // The first loop device stays taken while the disk is attached again, so it comes back on
  // another one, under another device number.
  LoopDevice second(image);
  ASSERT_FALSE(second.device().empty());
  ASSERT_NE(second.device(), first->device());
  first.reset();
  mounted.emplace(second.device(), mount_point);
  ASSERT_TRUE(mounted->mounted());
  ASSERT_NE(device_of(root), device_then);

  put_other_folder_at(root, mount_point + "/held");
  const auto other = list_tree(root);
  EXPECT_EQ(undo(batch), refused_whole(batch, kind, root));
  EXPECT_EQ(list_tree(root), other);
  put_back(root, mount_point + "/held");

  EXPECT_EQ(undo(batch), (ApplyResult{batch, kSources.size(), 0, {}}));
  EXPECT_EQ(list_tree(mount_point), before);
  EXPECT_EQ(batch_status(journal(), batch), "rolledback");
}

INSTANTIATE_TEST_SUITE_P(Journal, RemountedDisk, ::testing::Values(kKindRename, kKindReorg),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace dravolint::journal
