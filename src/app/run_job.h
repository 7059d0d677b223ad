// app/run_job.h: the door through which a command's job runs; what a job throws stops here.
#pragma once
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "crash/capture.h"
#include "result.h"

namespace dravolint::app {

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
