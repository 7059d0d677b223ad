// The update check against real HTTP servers on loopback.
#include "crash/update_check.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "support/mock_http.h"

namespace dravolint::crash {
namespace {

using namespace std::chrono_literals;
using testing::CannedReply;
using testing::MockHttpServer;

// The pattern's three placeholders are filled per request; FillsThePlaceholders expects "linux",
// uname's machine field and the running version 1.0.4, so the path reads
// "/updates/linux/<machine>/1.0.4".
constexpr const char* kPattern = "/updates/{{target}}/{{arch}}/{{current_version}}";

// Points the check at a loopback mock server, which plain http is allowed for. The limits are two
// one-second limits and a 64 * 1024 = 65,536 byte cap: TransportFailures' three-second reply and
// 70,000-byte body each break one of them.
UpdateCheck check_at(const std::string& base) {
  UpdateCheck check;
  check.endpoint = base + kPattern;
  check.limits = {1000ms, 1000ms, 64u * 1024u};
  return check;
}

// What the check answers: the offered version, "null", or the error text.
std::string answer_of(const UpdateCheck& check) {
  auto offered = check_for_update(check);
  if (!offered.ok()) return offered.error().text;
  // An empty optional in a good result means nothing newer is offered, spelled "null" so every
  // case compares as one string.
  return offered.value() ? *offered.value() : "null";
}

// `name` becomes the test's suffix through the instantiation's name generator, as in
// Replies/UpdateAnswer.Reads/newer.
struct ReplyCase {
  const char* name;
  int status;
  std::string body;
  std::string expected;
};

class UpdateAnswer : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(UpdateAnswer, Reads) {
  MockHttpServer server;
  server.reply_with(CannedReply(GetParam().status, GetParam().body));
  EXPECT_EQ(answer_of(check_at(server.url())), GetParam().expected);
  // Exactly one GET per check: a 500 or an unreadable body is not retried.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
}

// Each reply is judged against the running 1.0.4: 1.0.5-rc.1 ranks above it and is offered.
// 1.0.4+77 ignores its build part and counts as equal, and 1.0.4-beta ranks below 1.0.4, so
// neither is offered.
INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateAnswer,
    ::testing::Values(
        ReplyCase{"no_content", 204, "", "null"},
        ReplyCase{"newer", 200, R"({"version":"1.2.0","notes":"x","url":"https://x/y.tar"})",
                  "1.2.0"},
        ReplyCase{"newer_patch_pre_release", 200, R"({"version":"1.0.5-rc.1"})", "1.0.5-rc.1"},
        ReplyCase{"same", 200, R"({"version":"1.0.4"})", "null"},
        ReplyCase{"same_with_build", 200, R"({"version":"1.0.4+77"})", "null"},
        ReplyCase{"older", 200, R"({"version":"0.9.12"})", "null"},
        ReplyCase{"pre_release_of_ours", 200, R"({"version":"1.0.4-beta"})", "null"},
        ReplyCase{"server_error", 500, "oops",
                  "Update check failed: the update server answered 500 Internal Server Error"},
        ReplyCase{"garbage", 200, "<html>",
                  "Update check failed: the update server's answer is not a JSON object"},
        ReplyCase{"no_version", 200, R"({"v":"2.0.0"})",
                  "Update check failed: the update server's answer has no version text"},
        ReplyCase{"bad_version", 200, R"({"version":"2.0"})",
                  "Update check failed: the offered version \"2.0\" is not a semantic version"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateCheck, FillsThePlaceholders) {
  MockHttpServer server;
  server.reply_with(CannedReply(204));
  (void)check_for_update(check_at(server.url()));
  utsname name{};
  ASSERT_EQ(::uname(&name), 0);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, std::string("/updates/linux/") + name.machine + "/1.0.4");
}

// Only the prefix is checked, since the text after it differs with the cause: a time-out, a
// refused connection, or an over-long body.
TEST(UpdateCheck, TransportFailures) {
  MockHttpServer slow;
  slow.reply_with(CannedReply(200, R"({"version":"9.0.0"})").after(3s));
  EXPECT_TRUE(answer_of(check_at(slow.url())).starts_with("Update check failed: "));

  const testing::ClosedPort refusing;
  EXPECT_TRUE(answer_of(check_at(refusing.url())).starts_with("Update check failed: "));

  MockHttpServer huge;
  huge.reply_with(
      CannedReply(200, R"({"version":"9.0.0","pad":")" + std::string(70'000, 'x') + "\"}"));
  EXPECT_TRUE(answer_of(check_at(huge.url())).starts_with("Update check failed: "));
}

// A 302 counts as a failing status; `elsewhere` seeing no request shows the Location header was
// not followed.
TEST(UpdateCheck, ARedirectIsNotFollowed) {
  MockHttpServer elsewhere;
  elsewhere.reply_with(CannedReply(200, R"({"version":"9.0.0"})"));
  MockHttpServer server;
  server.reply_with(CannedReply(302).redirect_to(elsewhere.url() + "/updates/x"));
  EXPECT_EQ(answer_of(check_at(server.url())),
            "Update check failed: the update server answered 302 Found");
  EXPECT_TRUE(elsewhere.requests().empty());
}

// Both errors come before any connection; no server exists in this test for either check to reach.
TEST(UpdateCheck, WithoutAUsableEndpointNothingIsAsked) {
  UpdateCheck none;
  EXPECT_EQ(answer_of(none), "updater not configured: no update endpoint is set");
  UpdateCheck plain;
  plain.endpoint = "http://updates.example.com/updates/{{target}}";
  EXPECT_EQ(answer_of(plain),
            "updater not configured: the update endpoint must be an https address");
}

// Numeric pre-release parts compare as numbers (beta.2 < beta.11) and rank below alphanumeric ones
// (alpha.1 < alpha.beta). Among the rejected strings, "01.0.0" and "1.0.0-01" fail for their
// leading zeros.
TEST(SemVer, Precedence) {
  const auto v = [](const char* text) { return *parse_semver(text); };
  EXPECT_LT(compare_semver(v("1.0.0-alpha"), v("1.0.0-alpha.1")), 0);
  EXPECT_LT(compare_semver(v("1.0.0-alpha.1"), v("1.0.0-alpha.beta")), 0);
  EXPECT_LT(compare_semver(v("1.0.0-beta.2"), v("1.0.0-beta.11")), 0);
  EXPECT_LT(compare_semver(v("1.0.0-rc.1"), v("1.0.0")), 0);
  EXPECT_LT(compare_semver(v("1.9.0"), v("1.10.0")), 0);
  EXPECT_EQ(compare_semver(v("1.0.0+a"), v("1.0.0+b")), 0);
  for (const char* bad :
       {"", "1", "1.0", "01.0.0", "1.0.0-", "1.0.0-01", "v1.0.0", "1.0.0 ", "1..0"}) {
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
  }
}

TEST(Endpoints, HttpsOrLoopbackOnly) {
  for (const char* ok : {"https://reports.dravolint.app", "http://127.0.0.1:8080", "http://[::1]:9",
                         "http://localhost"}) {
    EXPECT_TRUE(is_allowed_endpoint(ok)) << ok;
  }
  for (const char* bad : {"", "http://example.com", "http://127.0.0.1.evil.com", "ftp://x",
                          "http://user@127.0.0.1", "https://"}) {
    EXPECT_FALSE(is_allowed_endpoint(bad)) << bad;
  }
  // The built-in report base has to pass the https rule itself, not only the loopback exception.
  EXPECT_TRUE(std::string(crash_report_base()).starts_with("https://"));
}

}  // namespace
}  // namespace dravolint::crash
