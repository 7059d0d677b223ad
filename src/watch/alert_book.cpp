/*
 * Decides which judged files produce a "watch:alert". It keeps the set of paths already alerted,
 * so each path alerts once until judged compliant or forgotten with its folder.
 */
#include "watch/alert_book.h"

#include "platform/path_text.h"
#include "text/utf8.h"
#include "watch/subtree.h"

namespace dravolint::watch {

std::optional<records::WatchAlert> AlertBook::judged(const std::string& path,
                                                     const rules::Judgement& judgement) {
  const std::string_view name = platform::last_component(path);
  records::WatchAlert alert;
  switch (judgement.outcome) {
    case rules::Outcome::skipped:
      return std::nullopt;
    case rules::Outcome::unreadable_name:
      // The alert carries valid text (path_as_text, lossy_utf8), while the book still keys on the
      // raw path bytes.
      alert = {platform::path_as_text(path), text::lossy_utf8(name), "review",
               rules::kUnprocessableNameReason, std::nullopt};
      break;
    case rules::Outcome::judged: {
      const rules::NameVerdict& verdict = judgement.verdict;
      if (verdict.is_compliant()) {
        // Leaving the book here lets a later lapse of the same path alert again.
        alerted_.erase(path);
        return std::nullopt;
      }
      if (verdict.is_fix()) {
        alert = {path, std::string(name), "fix", verdict.reason, verdict.proposed};
      } else {
        alert = {path, std::string(name), "review", verdict.reason, std::nullopt};
      }
      break;
    }
  }
  // Kept by the path's own bytes: two names that differ only in bad bytes are two files.
  if (!alerted_.insert(path).second) return std::nullopt;
  return alert;
}

void AlertBook::forget(const std::string& path) {
  erase_subtree(alerted_, path);
}

}  // namespace dravolint::watch
