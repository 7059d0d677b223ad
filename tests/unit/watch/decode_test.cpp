/*
 * Checks the inotify record decoder. Record values are encoded into bytes with encode_record,
 * split back by split_records, and fed to a Decoder that turns them into Change values. A Decoder
 * keeps state across feed calls. It holds a moved-from record until a later record shows whether a
 * moved-to with the same cookie completes the move, and release() hands out a held half as a
 * removal. Modify and attribute records yield no change.
 */
#include "watch/decode.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <string>
#include <vector>

namespace dravolint::watch {
namespace {

using Kind = Change::Kind;

// Leaves to_wd and to_name at their defaults, so a comparison would catch stray move fields.
Change entry(Kind kind, int wd, std::string name, bool folder = false) {
  Change c;
  c.kind = kind;
  c.wd = wd;
  c.name = std::move(name);
  c.is_folder = folder;
  return c;
}

// A paired move keeps the from side's wd, name and folder flag and adds the destination.
Change move(int wd, std::string name, int to_wd, std::string to_name, bool folder = false) {
  Change c = entry(Kind::moved, wd, std::move(name), folder);
  c.to_wd = to_wd;
  c.to_name = std::move(to_name);
  return c;
}

// For records about a watch itself, which carry no name.
Change bare(Kind kind, int wd) {
  Change c;
  c.kind = kind;
  c.wd = wd;
  return c;
}

struct DecodeCase {
  std::string name;
  std::vector<Record> records;
  std::vector<Change> changes;  // from feed
  bool holding;                 // a moved-from left waiting for its other half
};

// Records are {wd, mask, cookie, name}. Pairing needs equal cookies: cookie 5 then 6 gives a
// removal and a creation. A moved-from followed by any other record comes out as a removal before
// that record's change. A moved-from at the end yields nothing yet and leaves holding() true.
const DecodeCase kDecodeCases[] = {
    {"file_created", {{1, IN_CREATE, 0, "a.dwg"}}, {entry(Kind::created, 1, "a.dwg")}, false},
    {"folder_created",
     {{1, IN_CREATE | IN_ISDIR, 0, "x"}},
     {entry(Kind::created, 1, "x", true)},
     false},
    {"deleted", {{2, IN_DELETE, 0, "a.dwg"}}, {entry(Kind::removed, 2, "a.dwg")}, false},
    {"move_pair_across_folders",
     {{1, IN_MOVED_FROM | IN_ISDIR, 7, "x"}, {2, IN_MOVED_TO | IN_ISDIR, 7, "y"}},
     {move(1, "x", 2, "y", true)},
     false},
    {"lone_moved_to_is_a_creation",
     {{1, IN_MOVED_TO, 9, "in.dwg"}},
     {entry(Kind::created, 1, "in.dwg")},
     false},
    {"lone_moved_from_then_other_record_is_a_removal",
     {{1, IN_MOVED_FROM, 5, "out.dwg"}, {1, IN_CREATE, 0, "b.dwg"}},
     {entry(Kind::removed, 1, "out.dwg"), entry(Kind::created, 1, "b.dwg")},
     false},
    {"moved_to_of_another_cookie_does_not_pair",
     {{1, IN_MOVED_FROM, 5, "a"}, {1, IN_MOVED_TO, 6, "b"}},
     {entry(Kind::removed, 1, "a"), entry(Kind::created, 1, "b")},
     false},
    {"moved_from_last_is_held",
     {{1, IN_CREATE, 0, "a"}, {1, IN_MOVED_FROM, 5, "b"}},
     {entry(Kind::created, 1, "a")},
     true},
    {"overflow", {{-1, IN_Q_OVERFLOW, 0, ""}}, {bare(Kind::overflow, -1)}, false},
    {"watch_dropped", {{3, IN_IGNORED, 0, ""}}, {bare(Kind::watch_dropped, 3)}, false},
    {"folder_deleted_itself",
     {{3, IN_DELETE_SELF, 0, ""}, {3, IN_IGNORED, 0, ""}},
     {bare(Kind::folder_gone, 3), bare(Kind::watch_dropped, 3)},
     false},
    {"folder_moved_itself", {{3, IN_MOVE_SELF, 0, ""}}, {bare(Kind::folder_gone, 3)}, false},
    {"unmounted", {{3, IN_UNMOUNT, 0, ""}}, {bare(Kind::folder_gone, 3)}, false},
    {"content_change_is_nothing", {{1, IN_MODIFY, 0, "a"}, {1, IN_ATTRIB, 0, "a"}}, {}, false},
    // Bytes are kept as they are: a name that is not UTF-8 is still a name.
    {"name_bytes_kept",
     {{1, IN_CREATE, 0, "\xff\xfe.dwg"}},
     {entry(Kind::created, 1, "\xff\xfe.dwg")},
     false},
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, TurnsRecordsIntoChanges) {
  std::string bytes;
  for (const Record& r : GetParam().records) bytes += encode_record(r);
  // Checks framing first, so a mismatch there is told apart from one in decoding.
  EXPECT_EQ(split_records(bytes), GetParam().records);
  Decoder decoder;
  EXPECT_EQ(decoder.feed(bytes), GetParam().changes);
  EXPECT_EQ(decoder.holding(), GetParam().holding);
}

INSTANTIATE_TEST_SUITE_P(Watch, Decode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return info.param.name; });

TEST(Decoder, PairsAMoveSplitAcrossTwoReads) {
  Decoder decoder;
  // The moved-from alone yields nothing, since its other half may come in the next read.
  EXPECT_TRUE(decoder.feed(encode_record({1, IN_MOVED_FROM, 4, "a.dwg"})).empty());
  EXPECT_TRUE(decoder.holding());
  EXPECT_EQ(decoder.feed(encode_record({2, IN_MOVED_TO, 4, "b.dwg"})),
            std::vector<Change>{move(1, "a.dwg", 2, "b.dwg")});
  EXPECT_FALSE(decoder.holding());
}

TEST(Decoder, ReleasesAHeldHalfAsARemoval) {
  Decoder decoder;
  (void)decoder.feed(encode_record({1, IN_MOVED_FROM | IN_ISDIR, 4, "gone"}));
  // The held half comes out as a removal with its folder flag, and a second release has nothing
  // left.
  EXPECT_EQ(decoder.release(), std::vector<Change>{entry(Kind::removed, 1, "gone", true)});
  EXPECT_FALSE(decoder.holding());
  EXPECT_TRUE(decoder.release().empty());
}

TEST(Decoder, DropsATruncatedTail) {
  std::string bytes =
      encode_record({1, IN_CREATE, 0, "whole"}) + encode_record({1, IN_CREATE, 0, "cut"});
  // Cutting 3 bytes leaves the second record incomplete; only the whole first one is returned.
  bytes.resize(bytes.size() - 3);
  EXPECT_EQ(split_records(bytes), (std::vector<Record>{{1, IN_CREATE, 0, "whole"}}));
}

}  // namespace
}  // namespace dravolint::watch
