/*
 * Drives AlertBook through scripted steps of judgements and forgets, collecting every alert it
 * returns in order and comparing that list with the expected one. A fix or review alerts the first
 * time a path is judged so. It then stays quiet while the path keeps wanting. It alerts again only
 * after a compliant judgement, a forget of the path or of a folder above it, or clear(). Skipped
 * judgements change nothing.
 */
#include "watch/alert_book.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dravolint::records {
// gtest finds this PrintTo by argument-dependent lookup in records, so a failed comparison shows
// each field; an absent suggestion prints as null.
void PrintTo(const WatchAlert& a, std::ostream* os) {
  *os << "{" << a.path << ", " << a.name << ", " << a.status << ", " << a.reason << ", "
      << a.suggested.value_or("null") << "}";
}
}  // namespace dravolint::records

namespace dravolint::watch {
namespace {

using records::WatchAlert;
using rules::Judgement;
using rules::NameVerdict;
using rules::Outcome;

// kFix's suggestion and reason are the ones fix() below expects; kUnreadable and kSkipped carry a
// default verdict, so any alert for them comes from the outcome.
const Judgement kFix{Outcome::judged, NameVerdict::fix("A-001.dwg", "letter case")};
const Judgement kReview{Outcome::judged, NameVerdict::review("no sheet number")};
const Judgement kCompliant{Outcome::judged, NameVerdict::compliant()};
const Judgement kUnreadable{Outcome::unreadable_name, {}};
const Judgement kSkipped{Outcome::skipped, {}};

// One step: a file judged, or (judgement absent) a path that vanished.
struct Step {
  std::string path;
  std::optional<Judgement> judged;
};

Step seen(std::string path, const Judgement& j) {
  return {std::move(path), j};
}
Step gone(std::string path) {
  return {std::move(path), std::nullopt};
}

// The name is passed separately and must match the last segment of the path.
WatchAlert fix(const std::string& path, const std::string& name) {
  return {path, name, "fix", "letter case", "A-001.dwg"};
}
WatchAlert review(const std::string& path, const std::string& name) {
  return {path, name, "review", "no sheet number", std::nullopt};
}

struct BookCase {
  std::string name;
  std::vector<Step> steps;
  std::vector<WatchAlert> sent;  // in order
};

// In the folder case, forgetting /r/d drops /r/d/x.dwg and /r/d/e/y.dwg, so they alert again,
// while /r/d-2/z.dwg and /r/d.dwg stay quiet: the prefix must end at a separator. In the last
// case, the first byte-0xFF name seen twice alerts once. The byte-0xFE name gets its own alert,
// its text after the NUL differing. The real U+FFFD file still alerts under its plain path.
const BookCase kBookCases[] = {
    {"fix_alerts_with_its_suggestion",
     {seen("/r/a-001.dwg", kFix)},
     {fix("/r/a-001.dwg", "a-001.dwg")}},
    {"review_alerts_without_one",
     {seen("/r/notes.dwg", kReview)},
     {review("/r/notes.dwg", "notes.dwg")}},
    {"compliant_sends_nothing", {seen("/r/A-001.dwg", kCompliant)}, {}},
    {"skipped_sends_nothing", {seen("/r/.cfg", kSkipped)}, {}},
    {"alerted_once_while_it_stays_wanting",
     {seen("/r/a-001.dwg", kFix), seen("/r/a-001.dwg", kFix), seen("/r/a-001.dwg", kReview)},
     {fix("/r/a-001.dwg", "a-001.dwg")}},
    {"alerts_again_after_turning_compliant",
     {seen("/r/x.dwg", kReview), seen("/r/x.dwg", kCompliant), seen("/r/x.dwg", kReview)},
     {review("/r/x.dwg", "x.dwg"), review("/r/x.dwg", "x.dwg")}},
    {"a_skipped_judgement_keeps_the_alert",
     {seen("/r/x.dwg", kReview), seen("/r/x.dwg", kSkipped), seen("/r/x.dwg", kReview)},
     {review("/r/x.dwg", "x.dwg")}},
    {"alerts_again_after_it_vanished",
     {seen("/r/x.dwg", kReview), gone("/r/x.dwg"), seen("/r/x.dwg", kReview)},
     {review("/r/x.dwg", "x.dwg"), review("/r/x.dwg", "x.dwg")}},
    // A folder removed or moved away takes its files with it, but not the names beside it
    // that merely start the same way.
    {"a_vanished_folder_forgets_what_lay_below_it",
     {seen("/r/d/x.dwg", kReview), seen("/r/d/e/y.dwg", kReview), seen("/r/d-2/z.dwg", kReview),
      seen("/r/d.dwg", kReview), gone("/r/d"), seen("/r/d/x.dwg", kReview),
      seen("/r/d/e/y.dwg", kReview), seen("/r/d-2/z.dwg", kReview), seen("/r/d.dwg", kReview)},
     {review("/r/d/x.dwg", "x.dwg"), review("/r/d/e/y.dwg", "y.dwg"),
      review("/r/d-2/z.dwg", "z.dwg"), review("/r/d.dwg", "d.dwg"), review("/r/d/x.dwg", "x.dwg"),
      review("/r/d/e/y.dwg", "y.dwg")}},
    {"one_path_per_file",
     {seen("/r/x.dwg", kReview), seen("/r/s/x.dwg", kReview)},
     {review("/r/x.dwg", "x.dwg"), review("/r/s/x.dwg", "x.dwg")}},
    // Shown as the audit lists it, for review, and kept by its own bytes: its path is one
    // no file has, so two such names, or one beside a file really named with U+FFFD, never
    // share one.
    {"a_name_that_is_not_utf8_is_for_review_with_u_fffd",
     {seen("/r/\xff.dwg", kUnreadable), seen("/r/\xfe.dwg", kUnreadable),
      seen("/r/\xff.dwg", kUnreadable), seen("/r/\xEF\xBF\xBD.dwg", kReview)},
     {{std::string("/r/\xEF\xBF\xBD.dwg") + '\0' + "2F722FFF2E647767", "\xEF\xBF\xBD.dwg", "review",
       rules::kUnprocessableNameReason, std::nullopt},
      {std::string("/r/\xEF\xBF\xBD.dwg") + '\0' + "2F722FFE2E647767", "\xEF\xBF\xBD.dwg", "review",
       rules::kUnprocessableNameReason, std::nullopt},
      review("/r/\xEF\xBF\xBD.dwg", "\xEF\xBF\xBD.dwg")}},
};

class Book : public ::testing::TestWithParam<BookCase> {};

TEST_P(Book, AlertsOncePerPathUntilItCompliesOrVanishes) {
  AlertBook book;
  std::vector<WatchAlert> sent;
  for (const Step& step : GetParam().steps) {
    // A step without a judgement stands for a vanished path; forget() returns nothing, and only
    // judged() yields an optional alert.
    if (!step.judged) {
      book.forget(step.path);
    } else if (auto alert = book.judged(step.path, *step.judged)) {
      sent.push_back(*alert);
    }
  }
  EXPECT_EQ(sent, GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Watch, Book, ::testing::ValuesIn(kBookCases),
                         [](const auto& info) { return info.param.name; });

// clear() forgets every path, so both files alert again; ASSERT_TRUE reads the returned optional
// as a bool.
TEST(AlertBook, ClearedAlertsEveryFileAgain) {
  AlertBook book;
  ASSERT_TRUE(book.judged("/r/a.dwg", kReview));
  ASSERT_TRUE(book.judged("/r/s/b.dwg", kFix));
  book.clear();
  EXPECT_TRUE(book.judged("/r/a.dwg", kReview));
  EXPECT_TRUE(book.judged("/r/s/b.dwg", kFix));
}

}  // namespace
}  // namespace dravolint::watch
