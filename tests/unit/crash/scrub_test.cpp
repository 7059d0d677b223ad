// Scrubbing crash texts: paths, addresses, the user and keys never reach a report.
#include "crash/scrub.h"

#include <gtest/gtest.h>

#include <string>

namespace dravolint::crash {
namespace {

const UserIdentity kAnn{"/home/ann", {"annk", "Ann Kowalczyk"}};

struct ScrubCase {
  const char* name;
  std::string text;
  std::string expected;
};

class Scrub : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(Scrub, Replaces) {
  EXPECT_EQ(scrub_crash_text(GetParam().text, kAnn), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Scrub,
    ::testing::Values(
        // A colon is allowed in a drive path's last part, so ":42" goes with it.
        ScrubCase{"drive_path_with_line", R"(panicked at C:\Users\ann\proj\src\main.rs:42)",
                  "panicked at <path>"},
        ScrubCase{"drive_path_then_space", R"(d:\Jobs\P-104\A-101.dwg failed)", "<path> failed"},
        ScrubCase{"drive_folder_with_blank", R"(open "C:\My Jobs\plan.dwg" refused)",
                  R"(open "<path>" refused)"},
        ScrubCase{"network_path", R"(share \\server\cad\jobs\plan.dwg gone)", "share <path> gone"},
        ScrubCase{"slash_path", "read /var/tmp/x.json: denied", "read <path>"},
        ScrubCase{"email", "mail ann.k+cad@studio-9.example.com now", "mail <email> now"},
        // Our own source locations stay readable.
        ScrubCase{"relative_source_location", "src/engine/apply.cpp:42", "src/engine/apply.cpp:42"},
        ScrubCase{"relative_backslash_location", R"(src\main.rs:42)", R"(src\main.rs:42)"},
        ScrubCase{"absolute_source_location", "/build/dravolint/src/engine/apply.cpp:42", "<path>"},
        // A user's folder names hold blanks and any script; the whole path goes.
        ScrubCase{"home_path_with_spaces_and_non_ascii",
                  "cannot open /home/ann/My Jobs/Zürich Ω/plan 2.dwg", "cannot open <path>"},
        ScrubCase{"path_ends_at_bracket", "renamed (/srv/cad/Job 12/a.dwg) ok",
                  "renamed (<path>) ok"},
        ScrubCase{"path_ends_at_quote", R"(file '/srv/My Jobs/a.dwg' busy)",
                  R"(file '<path>' busy)"},
        ScrubCase{"slash_path_runs_to_line_end", "HOME is /home/ann here\nnext",
                  "HOME is <path>\nnext"},
        ScrubCase{"home_prefix_of_other_name", "x/home/anna", "x/home/anna"},
        ScrubCase{"login_word", "owner annk refused", "owner <user> refused"},
        ScrubCase{"real_name_any_case", "for ANN kowalczyk: done", "for <user> <user>: done"},
        ScrubCase{"name_inside_word_stays", "annkx annex", "annkx annex"},
        ScrubCase{"anthropic_key", "key sk-ant-api03-AbC_dEf-123456 refused",
                  "key <secret> refused"},
        ScrubCase{"bearer_token", "Authorization: Bearer eyJhbGciOi.J9x",
                  "Authorization: Bearer <secret>"},
        ScrubCase{"x_api_key_header", R"(x-api-key: sk1234567890 sent)",
                  "x-api-key: <secret> sent"},
        ScrubCase{"x_api_key_json", R"({"x-api-key":"abcdef123"})", R"({"x-api-key":"<secret>"})"},
        ScrubCase{"desk_word_stays", "desk-top risk-free", "desk-top risk-free"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scrub, CutsTo500CodePointsAfterReplacing) {
  // 600 characters whose path shrinks to "<path>": the cut counts what is left.
  const std::string path = "C:\\" + std::string(100, 'p') + "\\x.dwg";
  const std::string text = path + " " + std::string(494, 'e');
  const std::string scrubbed = scrub_crash_text(text, kAnn);
  EXPECT_EQ(scrubbed, "<path> " + std::string(493, 'e'));
  // Code points, not bytes: 600 two-byte letters keep 500 of them whole.
  std::string umlauts;
  for (int i = 0; i < 600; ++i) umlauts += "ü";
  EXPECT_EQ(scrub_crash_text(umlauts, kAnn).size(), 1000u);
}

TEST(Scrub, HomeFolderOfOneName) {
  // A one-level home is no slash path, and is still a folder of the user's.
  const UserIdentity user{"/u1", {}};
  EXPECT_EQ(scrub_crash_text("home /u1 and", user), "home <path> and");
  EXPECT_EQ(scrub_crash_text("id /u10", user), "id /u10");
}

TEST(Scrub, ShortTextAndInvalidBytes) {
  EXPECT_EQ(scrub_crash_text("", kAnn), "");
  EXPECT_EQ(scrub_crash_text("bad \xff byte", kAnn), "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace dravolint::crash
