// crash/update_check.cpp
#include "crash/update_check.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/host.h"

namespace dravolint::crash {
namespace {

// True only for a non-empty run of ASCII digits 0 to 9, so an empty part or identifier never
// counts as numeric.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits, no leading zero, small enough to hold.
std::optional<unsigned long long> number_part(std::string_view s) {
  // Refusing more than 18 digits keeps stoull within range, since 18 nines fit in 64 bits; "0"
  // passes but "07" does not.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 18) return std::nullopt;
  return std::stoull(std::string(s));
}

// Each dot-separated identifier must be non-empty and made of letters, digits or '-'. With
// numeric_rule, an all-digit identifier may not start with 0, so "rc.01" fails as a pre-release
// while "build.01" passes as build data. "a..b" and a trailing dot fail on the empty identifier.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view id =
        s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (id.empty()) return false;
    for (char c : id) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? s.npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains the
  // placeholder is not expanded again.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

Error failed(const std::string& description) {
  return Error{"Update check failed: " + description};
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  // Build data starts at the first '+' and is checked but never stored, so "1.2.3+a" and "1.2.3+b"
  // parse to equal versions.
  std::string_view core = text.substr(0, text.find('+'));
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    if (!valid_identifiers(text.substr(plus + 1), false)) return std::nullopt;
  }
  SemVer version;
  // The pre-release starts at the first '-' in the core, so "1.2.3-rc.1+exp" gives pre_release
  // "rc.1" and core "1.2.3"; later dashes stay in the pre-release.
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true)) return std::nullopt;
    core = core.substr(0, dash);
  }
  const auto parts = split_dots(core);
  if (parts.size() != 3) return std::nullopt;
  const auto major = number_part(parts[0]);
  const auto minor = number_part(parts[1]);
  const auto patch = number_part(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  for (const auto& [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre_release == b.pre_release) return 0;
  if (a.pre_release.empty()) return 1;  // a release is newer than its pre-releases
  if (b.pre_release.empty()) return -1;
  const auto pa = split_dots(a.pre_release);
  const auto pb = split_dots(b.pre_release);
  for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    const bool na = all_digits(pa[i]);
    const bool nb = all_digits(pb[i]);
    if (na && nb) {
      // After parse_semver a numeric identifier has no leading zero, so the shorter one is smaller
      // and equal lengths compare as text: "9" < "10" by length, "12" < "19" by text.
      if (pa[i].size() != pb[i].size()) return pa[i].size() < pb[i].size() ? -1 : 1;
      if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    } else if (na != nb) {
      return na ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
    } else if (pa[i] != pb[i]) {
      return pa[i] < pb[i] ? -1 : 1;
    }
  }
  // When every shared identifier is equal, the longer list is newer, so "rc" < "rc.1".
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

std::string fill_update_endpoint(std::string_view endpoint, const UpdateCheck& check) {
  std::string url(endpoint);
  replace_all(url, "{{target}}", check.target);
  // An empty arch falls back to the host's machine name.
  replace_all(url, "{{arch}}", check.arch.empty() ? platform::machine_name() : check.arch);
  replace_all(url, "{{current_version}}", check.current_version);
  return url;
}

Result<std::optional<std::string>> check_for_update(const UpdateCheck& check) {
  // Both endpoint checks and the parse of the running version come before any request, so a
  // misconfigured check never reaches the network.
  if (check.endpoint.empty()) return Error{"updater not configured: no update endpoint is set"};
  if (!is_allowed_endpoint(check.endpoint)) {
    return Error{"updater not configured: the update endpoint must be an https address"};
  }
  const auto current = parse_semver(check.current_version);
  if (!current)
    return Error{"updater not configured: the running version is not a semantic version"};

  platform::HttpRequest request;
  request.method = "GET";
  request.url = fill_update_endpoint(check.endpoint, check);
  request.headers.push_back({"accept", "application/json"});
  const platform::HttpOutcome outcome = platform::http_send(request, check.limits);
  // No reply means the send failed, and its failure description goes into the "Update check
  // failed" text.
  if (!outcome.reply) return failed(outcome.failure->description);
  const platform::HttpReply& reply = *outcome.reply;
  // 204 is success with no version offered.
  if (reply.status == 204) return std::optional<std::string>();
  if (reply.status != 200) {
    return failed("the update server answered " + std::to_string(reply.status) + " " +
                  platform::http_reason_phrase(reply.status));
  }
  // Parsing runs without exceptions: malformed JSON yields a discarded value, which the next check
  // catches, instead of throwing.
  const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    return failed("the update server's answer is not a JSON object");
  }
  const auto version = answer.find("version");
  if (version == answer.end() || !version->is_string()) {
    return failed("the update server's answer has no version text");
  }
  const std::string offered = version->get<std::string>();
  const auto parsed = parse_semver(offered);
  if (!parsed) return failed("the offered version \"" + offered + "\" is not a semantic version");
  // An offer equal to or older than the running version counts as no update, for example
  // "1.2.3-rc.1" offered while "1.2.3" runs.
  if (compare_semver(*parsed, *current) <= 0) return std::optional<std::string>();
  return std::optional<std::string>(offered);
}

}  // namespace dravolint::crash
