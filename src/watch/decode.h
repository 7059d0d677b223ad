// watch/decode.h: what the kernel's inotify records mean to a folder watch.
//
// Pure: bytes in, changes out. The watcher thread reads the records and hands them here;
// tests build the same bytes with encode_record, so an overflow, a dropped watch or a lone
// half of a move can be fed without waiting for the kernel to make one.
//   watch::Decoder decoder;
//   for (const watch::Change& change : decoder.feed(bytes)) handle(change);
//   if (decoder.holding() && nothing_more_arrives) handle_all(decoder.release());
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravolint::watch {

// One record as the kernel writes it: a watch descriptor, the IN_* mask, the cookie that
// ties the two halves of a move, and the entry's name (empty for events on the folder).
struct Record {
  int wd = -1;
  std::uint32_t mask = 0;
  std::uint32_t cookie = 0;
  std::string name;
  bool operator==(const Record&) const = default;
};

// The bytes of `record` as read(2) returns them (the name NUL-padded to a multiple of 4).
std::string encode_record(const Record& record);

// The whole records in `bytes`, in order; a truncated record at the end is dropped.
std::vector<Record> split_records(std::string_view bytes);

struct Change {
  enum class Kind {
    created,       // `name` appeared in folder `wd` (made, copied or moved in from outside)
    removed,       // `name` left folder `wd` (deleted, or moved out of the tree)
    moved,         // `name` in `wd` became `to_name` in `to_wd`, both inside the tree
    overflow,      // the kernel dropped records: anything may have been missed
    folder_gone,   // the folder of `wd` itself was deleted, moved or unmounted
    watch_dropped  // the kernel ended watch `wd` (IN_IGNORED); the descriptor is free
  };
  Kind kind = Kind::created;
  int wd = -1;
  std::string name;
  bool is_folder = false;  // for created, removed and moved
  int to_wd = -1;          // moved only
  std::string to_name;     // moved only
  bool operator==(const Change&) const = default;
};

// Turns records into changes. The kernel queues the two halves of one move side by side;
// a moved-from followed by anything but its moved-to is a removal (moved out of the tree),
// and a moved-to without its moved-from a creation (moved in). A moved-from that is the
// last record read is held, since its other half may be in the next read.
class Decoder {
 public:
  std::vector<Change> feed(std::string_view bytes);
  std::vector<Change> feed_records(const std::vector<Record>& records);
  // True while a moved-from waits for its other half.
  bool holding() const { return held_.has_value(); }
  // The held moved-from as a removal: no other half came.
  std::vector<Change> release();

 private:
  std::optional<Record> held_;
};

}  // namespace dravolint::watch
