// What proves that the file standing at a name is the one a batch moved: what the row recorded,
// what stands there now and what the disk can tell, answered by the one judgement the undo, its
// preview and "already back" all ask (journal/keys.h prove_file).
#include <gtest/gtest.h>

#include <string>

#include "journal/keys.h"

namespace dravolint::journal {
namespace {

// The batch was planned at 1,000 s; its file was born at 500 s, 2,048 bytes, modified at 600 s.
constexpr std::int64_t kS = 1'000'000'000;
const std::string kRecorded = "2049:12:" + std::to_string(500 * kS) +
                              ":2048:" + std::to_string(600 * kS) + ":" + std::to_string(1000 * kS);
// The same file on a disk that keeps no birth times.
const std::string kRecordedUnborn =
    "2049:12:-:2048:" + std::to_string(600 * kS) + ":" + std::to_string(1000 * kS);
// An earlier version's row: the inode and the birth alone.
const std::string kOlderRow = "2049:12:" + std::to_string(500 * kS);
const std::string kOlderRowUnborn = "2049:12:-";

struct ProofCase {
  const char* name;
  std::string recorded;
  FileNow now;
  bool folder_proven;  // the batch's own folder, on a disk that keeps its folders' identity
  bool surely;
  FileProof want;
};

FileNow file(std::uint64_t inode, std::optional<std::int64_t> born_s, std::uint64_t size,
             std::int64_t modified_ns) {
  return FileNow{inode, born_s ? std::optional<std::int64_t>(*born_s * kS) : std::nullopt, size,
                 modified_ns};
}

const std::int64_t kModified = 600 * kS;

// As on a disk that numbers its files itself and keeps a number through a rename (ext4).
FileNow keeping(FileNow now) {
  now.keeps_numbers = true;
  return now;
}

const ProofCase kCases[] = {
    // The very file: inode and birth, whatever its contents since.
    {"untouched_on_ext4", kRecorded, file(12, 500, 2048, kModified), true, false,
     FileProof::batch_file},
    {"edited_in_place_on_ext4", kRecorded, file(12, 500, 4096, 700 * kS), false, false,
     FileProof::batch_file},
    {"inode_and_birth_prove_it_even_in_another_folder", kRecorded, file(12, 500, 4096, 700 * kS),
     false, true, FileProof::batch_file},
    // Numbered afresh (SFTP, GVFS after the kernel dropped its cache), or copied up with a new
    // birth (overlayfs): what a move keeps proves it.
    {"renumbered_by_sftp", kRecordedUnborn, file(977, std::nullopt, 2048, kModified), false, false,
     FileProof::batch_file},
    {"copied_up_by_overlayfs", kRecorded, file(12, 1001, 2048, kModified), false, false,
     FileProof::batch_file},
    // Mod time to the nanosecond: a save within the same second is another file.
    {"a_nanosecond_later_is_not_untouched", kRecordedUnborn,
     file(977, std::nullopt, 2048, kModified + 1), false, false, FileProof::cannot_tell},
    // Born before the batch and not its file: never the batch's, however alike.
    {"another_drawing_born_before_the_batch", kRecorded, file(40, 300, 9000, 310 * kS), true, false,
     FileProof::other_file},
    {"a_copy_with_the_same_size_and_time_born_before", kRecorded, file(40, 900, 2048, kModified),
     true, false, FileProof::other_file},
    {"born_in_the_clock_tick_the_batch_was_planned", kRecorded, file(40, 1000, 9000, 1000 * kS),
     true, false, FileProof::other_file},
    // A save in CAD since (a new file renamed over the name): the batch's drawing only in the
    // batch's own folder on a disk that tells its folders apart.
    {"saved_in_cad_in_the_batchs_folder", kRecorded, file(41, 1200, 9000, 1200 * kS), true, false,
     FileProof::batch_file},
    {"saved_in_cad_where_the_folder_proves_nothing", kRecorded, file(41, 1200, 9000, 1200 * kS),
     false, false, FileProof::cannot_tell},
    // No birth time: a new file on the freed inode number proves nothing either way.
    {"same_inode_no_birth_other_contents", kRecordedUnborn, file(12, std::nullopt, 9000, 1200 * kS),
     true, false, FileProof::cannot_tell},
    // Where the folder is not the batch's on a disk that keeps its folders' identity, only the
    // inode and the birth prove the file (a copy made with `cp -a` keeps sizes and times).
    {"a_cp_a_copy_in_another_folder", kRecorded, file(77, 1100, 2048, kModified), false, true,
     FileProof::other_file},
    {"no_birth_in_another_folder_same_inode_size_and_time", kRecordedUnborn,
     file(12, std::nullopt, 2048, kModified), false, true, FileProof::batch_file},
    {"no_birth_in_another_folder_another_inode", kRecordedUnborn,
     file(13, std::nullopt, 2048, kModified), false, true, FileProof::cannot_tell},
    {"no_birth_in_another_folder_same_inode_changed", kRecordedUnborn,
     file(12, std::nullopt, 4096, kModified), false, true, FileProof::cannot_tell},
    // A disk that keeps its numbers through a rename but no birth times (ext4 with small
    // inodes, whole-second times): another number is another file, even one of the same size
    // saved in the same second or given the batch file's time with `touch -r`.
    {"renamed_untouched_where_numbers_are_kept", kRecordedUnborn,
     keeping(file(12, std::nullopt, 2048, kModified)), false, false, FileProof::batch_file},
    {"same_size_and_second_on_another_number_where_numbers_are_kept", kRecordedUnborn,
     keeping(file(13, std::nullopt, 2048, kModified)), false, false, FileProof::cannot_tell},
    {"same_size_and_second_on_another_number_in_the_batchs_folder", kRecordedUnborn,
     keeping(file(13, std::nullopt, 2048, kModified)), true, false, FileProof::cannot_tell},
    {"saved_in_cad_where_numbers_are_kept_and_births_too", kRecorded,
     keeping(file(41, 1200, 9000, 1200 * kS)), true, false, FileProof::batch_file},
    // An earlier version's rows are judged as then: the inode, the birth where both know it.
    {"older_row_same_inode_and_birth", kOlderRow, file(12, 500, 1, 1), false, false,
     FileProof::batch_file},
    {"older_row_same_inode_other_birth", kOlderRow, file(12, 800, 1, 1), false, false,
     FileProof::other_file},
    {"older_row_other_inode", kOlderRow, file(13, 500, 1, 1), false, false, FileProof::other_file},
    {"older_row_no_birth_same_inode", kOlderRowUnborn, file(12, std::nullopt, 1, 1), false, false,
     FileProof::batch_file},
    {"older_row_no_birth_surely_cannot_tell", kOlderRowUnborn, file(12, std::nullopt, 1, 1), false,
     true, FileProof::cannot_tell},
    // A row that kept nothing (the first versions) is judged as then; one that kept what cannot
    // be read (a later form, or damage) proves nothing, however alike the file.
    {"row_that_kept_nothing", "", file(12, 500, 2048, kModified), true, false,
     FileProof::batch_file},
    {"row_kept_in_a_form_not_read", kRecorded + ":7", file(12, 500, 2048, kModified), true, false,
     FileProof::cannot_tell},
};

class FileProofCases : public ::testing::TestWithParam<ProofCase> {};

TEST_P(FileProofCases, AnswersByWhatTheDiskCanProve) {
  const ProofCase& c = GetParam();
  EXPECT_EQ(prove_file(c.recorded, c.now, c.folder_proven, c.surely), c.want);
}

INSTANTIATE_TEST_SUITE_P(Undo, FileProofCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the apply records reads back whole, and an earlier version's form keeps its parts.
TEST(FileRecord, ReadsBackWhatTheApplyWrote) {
  platform::SizedFile sized;
  sized.mark.id = platform::FileId{2049, 12};
  sized.mark.birth.born_ns = 500 * kS + 7;
  sized.own_size = 2048;
  sized.modified_ns = 600 * kS + 9;
  const auto read = parse_file_id(file_id_text(sized, 1000 * kS));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->inode, 12u);
  EXPECT_EQ(read->born_ns, 500 * kS + 7);
  EXPECT_EQ(read->size, 2048u);
  EXPECT_EQ(read->modified_ns, 600 * kS + 9);
  EXPECT_EQ(read->planned_ns, 1000 * kS);

  const auto older = parse_file_id(kOlderRowUnborn);
  ASSERT_TRUE(older);
  EXPECT_FALSE(older->born_ns);
  EXPECT_FALSE(older->size);
  EXPECT_FALSE(parse_file_id("2049:x:-"));
  EXPECT_FALSE(parse_file_id("2049:12:-:2048"));
}

}  // namespace
}  // namespace dravolint::journal
