// Reads a journal file directly, as an outside observer, so tests can see exactly what was
// written without going through the code under test.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dravolint::testing {

// Runs `sql` on the database at `path` and returns each row as its columns joined by "|"
// (NULL as "NULL"). Fails the current test on error.
std::vector<std::string> query_rows(const std::string& path, const std::string& sql);

// The statuses of a batch's rows in id order, e.g. {"done", "failed"}.
std::vector<std::string> row_statuses(const std::string& path, std::int64_t batch_id);

// The status of one batch ("" when it does not exist).
std::string batch_status(const std::string& path, std::int64_t batch_id);

}  // namespace dravolint::testing
