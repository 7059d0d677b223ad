// crash/update_check.h: asking the update endpoint whether a newer release is offered.
//
// One GET to the packaged endpoint with {{target}}, {{arch}} and {{current_version}} filled
// in. Nothing is downloaded, installed or kept: the answer is the newer version's text or
// nothing. The endpoint answers 204 when it has nothing to offer, or 200 with a JSON object
// whose "version" is a semantic version; an offer that is not newer than ours is nothing.
//   auto offered = check_for_update({.endpoint = endpoints.update_endpoint});
//   if (!offered.ok()) ... "Update check failed: ..." ...
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "crash/endpoints.h"
#include "result.h"

namespace dravolint::crash {

struct UpdateCheck {
  std::string endpoint;  // with placeholders; empty: not configured, nothing is sent
  platform::HttpLimits limits = kUpdateLimits;
  std::string current_version = DRAVOLINT_VERSION;
  std::string target = "linux";
  std::string arch;  // empty: the machine's own (uname), e.g. "x86_64"
};

// The offered version when it is newer than `current_version`, else nullopt. Fails with
// "updater not configured: {}" before any request when the endpoint is missing or not
// allowed, and with "Update check failed: {}" for any other status, an answer that is not
// a release description or is larger than the limit, or no answer in time.
Result<std::optional<std::string>> check_for_update(const UpdateCheck& check);

// The endpoint with its placeholders filled in.
std::string fill_update_endpoint(std::string_view endpoint, const UpdateCheck& check);

// A semantic version: major.minor.patch, an optional pre-release after "-" and build data
// after "+" (ignored when comparing).
struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::string pre_release;  // "" for a release
};
std::optional<SemVer> parse_semver(std::string_view text);
// <0, 0 or >0 as `a` is older than, as new as or newer than `b`, by semantic-versioning
// precedence (a pre-release is older than its release).
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace dravolint::crash
