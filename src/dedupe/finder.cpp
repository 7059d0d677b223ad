#include "dedupe/finder.h"

#include <optional>
#include <unordered_map>

#include "dedupe/normalize.h"
#include "platform/file_stream.h"
#include "platform/folder_refusal.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::dedupe {
namespace {

constexpr char kKeyJoin = '\x1f';

struct Candidate {
  std::string key;  // the normalised stem shared by the members
  std::vector<records::DuplicateMember> members;
};

// Whether a path found under the root (given here relative to it) may be a member at all.
bool searched(std::string_view relative) {
  if (!text::is_valid_utf8(relative)) return false;
  if (relative.size() > kArchiveFolder.size() && relative.starts_with(kArchiveFolder) &&
      relative[kArchiveFolder.size()] == '/') {
    return false;
  }
  return true;  // hidden files and folders the walk has left out already
}

std::uint64_t unix_seconds(std::int64_t seconds) {
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

// Whether the regular files at `a` and `b` hold the same bytes (platform::same_bytes). What
// cannot be opened as a regular file (a link is not followed) counts as different.
bool same_bytes(const std::string& a, const std::string& b) {
  auto file_a = platform::open_regular_file(a, /*follow_final_link=*/false);
  if (!file_a.ok()) return false;
  auto file_b = platform::open_regular_file(b, /*follow_final_link=*/false);
  return file_b.ok() && platform::same_bytes(file_a.value(), file_b.value());
}

}  // namespace

std::size_t suggest_keeper(const std::vector<records::DuplicateMember>& members) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < members.size(); ++i) {
    const records::DuplicateMember& m = members[i];
    const records::DuplicateMember& b = members[best];
    bool better;
    if (m.mtime != b.mtime) {
      better = m.mtime > b.mtime;
    } else if (m.stripped != b.stripped) {
      better = m.stripped < b.stripped;
    } else if (m.name.size() != b.name.size()) {
      better = m.name.size() < b.name.size();
    } else {
      better = m.name <= b.name;  // so on a full tie the later member wins
    }
    if (better) best = i;
  }
  return best;
}

std::string group_tier(const std::vector<records::DuplicateMember>& members) {
  const std::uint64_t size = members.front().size;
  if (size == 0) return "review";
  for (const records::DuplicateMember& m : members) {
    if (m.size != size) return "review";
  }
  // Equal sizes only make the contents worth reading: every member must hold the first
  // member's bytes.
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (!same_bytes(members.front().path, members[i].path)) return "review";
  }
  return "high";
}

Result<records::DuplicateReport> scan_duplicates(const std::string& root,
                                                 const rules::CompiledRuleset& ruleset,
                                                 const records::DupOptions& options,
                                                 const DismissedKeys& dismissed) {
  if (auto refused = platform::folder_refusal(root, text::lossy_utf8(root))) return Error{*refused};

  records::DuplicateReport report;
  report.root = text::lossy_utf8(root);
  const std::string prefix = platform::join_path(root, "");
  std::unordered_map<std::string, std::size_t> index;  // match key -> position in `found`
  std::vector<Candidate> found;                        // first-seen order

  report.unreadable =
      platform::walk_tree(root, rules::ignore_filter(ruleset), [&](platform::WalkEntry entry) {
        const std::string path = std::move(entry.path);
        if (!path.starts_with(prefix)) return;  // the walk joins every path onto `root`
        if (!searched(std::string_view(path).substr(prefix.size()))) return;
        const std::string_view name = platform::last_component(path);
        auto info = platform::file_info(path);
        // Facts that cannot be read leave the file in with zeros; a folder, pipe or device
        // behind the name is not a drawing at all.
        if (info.ok() && !info->is_regular) return;
        ++report.total;

        const std::size_t dot = name.rfind('.');
        const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
        NormalizedStem normalized = normalize_stem(stem);
        std::string match_key = normalized.key;
        if (!options.cross_extension) {
          match_key += kKeyJoin;
          if (dot != std::string_view::npos) match_key += text::ascii_lower(name.substr(dot + 1));
        }
        if (options.same_folder_only) {
          match_key += kKeyJoin;
          match_key += platform::parent_folder(path).value_or(std::string());
        }

        records::DuplicateMember member;
        member.name = std::string(name);
        member.size = info.ok() ? info->size : 0;
        member.mtime = info.ok() ? unix_seconds(info->modified) : 0;
        member.created = info.ok() ? unix_seconds(info->created) : 0;
        member.stripped = normalized.stripped;
        member.path = std::move(path);

        auto [at, added] = index.try_emplace(std::move(match_key), found.size());
        if (added) found.push_back(Candidate{std::move(normalized.key), {}});
        found[at->second].members.push_back(std::move(member));
      });

  for (Candidate& candidate : found) {
    if (candidate.members.size() < 2) continue;
    if (!dismissed.empty()) {
      std::vector<std::string> paths;
      paths.reserve(candidate.members.size());
      for (const records::DuplicateMember& m : candidate.members) paths.push_back(m.path);
      if (dismissed.contains(group_key(std::move(paths)))) {
        ++report.dismissed;
        continue;
      }
    }
    candidate.members[suggest_keeper(candidate.members)].is_suggested_keeper = true;
    records::DuplicateGroup group;
    group.tier = group_tier(candidate.members);
    group.key = std::move(candidate.key);
    group.members = std::move(candidate.members);
    report.duplicates.push_back(std::move(group));
  }
  report.groups = report.duplicates.size();
  return report;
}

Result<records::DuplicateReport> find_duplicates_worker(std::string root,
                                                        rules::CompiledRuleset ruleset,
                                                        records::DupOptions options,
                                                        DismissedKeys dismissed) {
  return scan_duplicates(root, ruleset, options, dismissed);
}

}  // namespace dravolint::dedupe
