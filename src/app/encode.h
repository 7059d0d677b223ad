// app/encode.h: results as the compact JSON text the page receives.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "app/args.h"
#include "crash/capture.h"
#include "result.h"

namespace dravolint::app {

// Compact JSON text; bytes that are not UTF-8 become U+FFFD rather than failing the answer.
inline std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline std::string json_null() {
  return "null";
}

// Runs a command's one job and maps a job that died to the command's failure text: its
// prefix ("scan task failed: ") followed by the reason. A job's own error text is returned
// unchanged.
template <typename Job>
auto run_job(std::string_view failure_prefix, Job&& job) -> decltype(job()) {
  try {
    return std::forward<Job>(job)();
  } catch (const std::exception& e) {
    crash::note_caught_failure();
    return Error{std::string(failure_prefix) + e.what()};
  } catch (...) {
    crash::note_caught_failure();
    return Error{std::string(failure_prefix) + "the job ended abnormally"};
  }
}

}  // namespace dravolint::app
