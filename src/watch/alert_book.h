// watch/alert_book.h: the files the page has been alerted about.
//
// "watch:alert" goes out once per path until that path turns compliant or disappears, so a
// file saved twice alerts once, while one renamed away and back, or put back where an
// alerted file was removed, alerts again. The alert says what the audit would say of the
// file: its status, reason and suggested name. Pure: the caller judges the file, tells the
// book what vanished, and sends what the book returns.
//   watch::AlertBook book;
//   if (auto alert = book.judged(path, rules::judge(path, ruleset))) send(*alert);
//   book.forget("/data/job-42/old");  // removed: it and everything below it
#pragma once
#include <optional>
#include <set>
#include <string>

#include "records/watch.h"
#include "rules/judge.h"

namespace dravolint::watch {

class AlertBook {
 public:
  // What to send for the file at `path` judged as `judgement`: its alert the first time it
  // is found wanting, then nothing while it stays so. A compliant file sends nothing and
  // leaves the book; a skipped one changes nothing. A name that is not UTF-8 is alerted for
  // review under the path text the audit lists it by (platform::path_as_text).
  std::optional<records::WatchAlert> judged(const std::string& path,
                                            const rules::Judgement& judgement);
  // Takes `path` and every path below it off the book: what comes back there alerts again.
  void forget(const std::string& path);
  void clear() { alerted_.clear(); }

 private:
  std::set<std::string> alerted_;  // sorted: a folder's subtree is one range
};

}  // namespace dravolint::watch
