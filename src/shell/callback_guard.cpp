// shell/callback_guard.cpp
#include "shell/callback_guard.h"

#include <cstdio>
#include <exception>

#include "crash/capture.h"

namespace dravolint::shell::detail {

std::string caught_in_callback(const char* where, std::source_location location) noexcept {
  crash::note_caught_failure(location);
  const char* reason = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "dravolint: internal error in %s: %s\n", where, reason);
  try {
    return std::string("internal error: ") + reason;
  } catch (...) {
    return {};  // no memory for the text: the failure still stops here
  }
}

}  // namespace dravolint::shell::detail
