/*
 * Turns raw inotify read buffers into watch Changes. split_records cuts the bytes into Records,
 * feed_records maps each mask to a Change kind, and encode_record builds the same bytes for tests.
 * The Decoder's only state is one held moved-from record: the next record resolves it, and release
 * turns a leftover one into a removal once no further read is expected.
 */
#include "watch/decode.h"

#include <sys/inotify.h>

#include <cstring>

namespace dravolint::watch {
namespace {

constexpr std::size_t kHeader = sizeof(inotify_event);

Change plain_change(Change::Kind kind, int wd) {
  Change c;
  c.kind = kind;
  c.wd = wd;
  return c;
}

Change entry_change(Change::Kind kind, const Record& r) {
  Change c;
  c.kind = kind;
  c.wd = r.wd;
  c.name = r.name;
  c.is_folder = (r.mask & IN_ISDIR) != 0;
  return c;
}

}  // namespace

std::string encode_record(const Record& record) {
  inotify_event header{};
  header.wd = record.wd;
  header.mask = record.mask;
  header.cookie = record.cookie;
  header.len =
      record.name.empty() ? 0 : static_cast<std::uint32_t>((record.name.size() + 4) / 4 * 4);
  std::string out(kHeader + header.len, '\0');
  std::memcpy(out.data(), &header, kHeader);
  std::memcpy(out.data() + kHeader, record.name.data(), record.name.size());
  return out;
}

std::vector<Record> split_records(std::string_view bytes) {
  std::vector<Record> records;
  std::size_t at = 0;
  while (bytes.size() - at >= kHeader) {
    inotify_event header{};
    std::memcpy(&header, bytes.data() + at, kHeader);
    // A name running past the buffer ends the split, dropping that partial record.
    if (bytes.size() - at - kHeader < header.len) break;
    Record r{header.wd, header.mask, header.cookie, {}};
    const char* name = bytes.data() + at + kHeader;
    // The name is NUL-padded; a name holds no NUL of its own.
    r.name.assign(name, ::strnlen(name, header.len));
    records.push_back(std::move(r));
    at += kHeader + header.len;
  }
  return records;
}

std::vector<Change> Decoder::feed(std::string_view bytes) {
  return feed_records(split_records(bytes));
}

std::vector<Change> Decoder::feed_records(const std::vector<Record>& records) {
  std::vector<Change> changes;
  for (const Record& r : records) {
    if (held_) {
      // Only the matching cookie pairs; any other record first flushes the held half as a removal,
      // then goes through the chain below.
      if ((r.mask & IN_MOVED_TO) != 0 && r.cookie == held_->cookie) {
        Change c = entry_change(Change::Kind::moved, *held_);
        c.to_wd = r.wd;
        c.to_name = r.name;
        changes.push_back(std::move(c));
        held_.reset();
        continue;
      }
      changes.push_back(entry_change(Change::Kind::removed, *held_));
      held_.reset();
    }
    // Folder-level bits are tested before entry bits, so each record yields at most one change;
    // masks with none of these bits yield nothing.
    if ((r.mask & IN_Q_OVERFLOW) != 0) {
      changes.push_back(plain_change(Change::Kind::overflow, r.wd));
    } else if ((r.mask & IN_IGNORED) != 0) {
      changes.push_back(plain_change(Change::Kind::watch_dropped, r.wd));
    } else if ((r.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
      changes.push_back(plain_change(Change::Kind::folder_gone, r.wd));
    } else if ((r.mask & IN_MOVED_FROM) != 0) {
      held_ = r;
    } else if ((r.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
      changes.push_back(entry_change(Change::Kind::created, r));
    } else if ((r.mask & IN_DELETE) != 0) {
      changes.push_back(entry_change(Change::Kind::removed, r));
    }
  }
  return changes;
}

std::vector<Change> Decoder::release() {
  std::vector<Change> changes;
  if (held_) changes.push_back(entry_change(Change::Kind::removed, *held_));
  held_.reset();
  return changes;
}

}  // namespace dravolint::watch
