// library/store_file.h: reading and replacing the files the library owns.
//
// A file is replaced only through a fresh temporary sibling that is flushed and then
// renamed over it, so a reader sees the old text or the new one, never half of either,
// and a failed write leaves the old file as it was.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "result.h"

namespace dravolint::library {

// The whole content of `path`; the system's text on failure.
Result<std::string> read_text_file(const std::string& path);

// Moves an unreadable store aside: `path` with its extension "json" replaced by
// "json.corrupt" (or a numbered sibling of that when an older one is already there, so
// no earlier copy is lost). Returns the new path.
Result<std::string> set_aside_corrupt(const std::string& path);

// Holds an exclusive lock on `path`'s lock file ("<path>.lock") for its lifetime, so one
// read-modify-write of the store never interleaves with another, in this process or in a
// second one. A lock that cannot be taken is not held; the caller carries on unlocked.
class StoreLock {
 public:
  explicit StoreLock(const std::string& path);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace dravolint::library
