// support/file_wait.h: waiting for another process to write a file, woken by the file
// system's own change notices rather than a timer.
#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace dravolint::testing {

// Reads `path` each time its folder reports a change until `done(text)` holds, and returns
// the last text read (empty while the file does not exist). Gives up after `limit`.
std::string wait_for_file(const std::string& path,
                          const std::function<bool(const std::string& text)>& done,
                          std::chrono::milliseconds limit);

}  // namespace dravolint::testing
