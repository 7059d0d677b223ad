// The folder watch's event payloads, checked against the whole text the page parses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records/watch.h"

namespace dravolint::records {
namespace {

// A row holds the case name, a writer that runs only when the test runs, and the exact text that
// writer must produce.
struct WatchPayloadCase {
  std::string name;
  std::function<std::string()> write;
  std::string expected;
};

const WatchPayloadCase kWatchPayloadCases[] = {
    {"alert_fix",
     [] {
       // The fields go in as path, name, status, reason and suggested, and the written text keeps
       // that order.
       return serialize_watch_alert({"/j/a-1.DWG", "a-1.DWG", "fix", "extension case", "a-1.dwg"});
     },
     R"({"path":"/j/a-1.DWG","name":"a-1.DWG","status":"fix","reason":"extension case","suggested":"a-1.dwg"})"},
    {"alert_review_suggests_null",
     [] {
       // An unset suggestion is still written, as null, so the key is always present.
       return serialize_watch_alert(
           {"/j/plan.dwg", "plan.dwg", "review", "no fields", std::nullopt});
     },
     R"({"path":"/j/plan.dwg","name":"plan.dwg","status":"review","reason":"no fields","suggested":null})"},
    {"alert_escapes_and_replaces_bad_bytes",
     [] {
       // Quotes are escaped, and the lone 0xFF byte, which is not valid UTF-8, comes out as the
       // three-byte UTF-8 replacement character in both path and name.
       return serialize_watch_alert({"/j/\"q\"\xff", "\"q\"\xff", "review", "r", std::nullopt});
     },
     "{\"path\":\"/j/"
     "\\\"q\\\"\xEF\xBF\xBD\",\"name\":\"\\\"q\\\"\xEF\xBF\xBD\",\"status\":\"review\","
     "\"reason\":\"r\",\"suggested\":null}"},
    {"checked",
     [] {
       return serialize_watch_checked({64, "A-101.dwg"});
     },
     R"({"count":64,"last":"A-101.dwg"})"},
};

class WatchPayload : public ::testing::TestWithParam<WatchPayloadCase> {};

TEST_P(WatchPayload, WritesTheExactText) {
  EXPECT_EQ(GetParam().write(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Records, WatchPayload, ::testing::ValuesIn(kWatchPayloadCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::records
