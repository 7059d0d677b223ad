// The crash-report switch, the update check and failure recording in the command layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <thread>

#include "app/dispatch.h"
#include "app/run_job.h"
#include "crash/capture.h"
#include "crash/queue.h"
#include "records/crash_record.h"
#include "support/command_fixture.h"
#include "support/mock_http.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace std::chrono_literals;
using namespace dravolint::testing;

// One queued crash record as a single JSON line; its app_version matches the version the update
// check treats as current, and the tests add a trailing newline to form a queue file.
const std::string kRecord =
    R"({"kind":"panic","location":"src/a.cpp:1","message":"m","app_version":"1.0.4","os":"linux x86_64","at":1,"install_id":null})";

// Fixture giving each test its own temporary data folder, a no-op event sink and an in-memory
// secret store, and building the app through make().
class CrashCommands : public ::testing::Test {
 protected:
  // The opt-in flag is process-wide state read through crash::crash_opt_in(), so it is cleared
  // after every test to keep one test's switch from carrying into the next.
  void TearDown() override { crash::set_crash_opt_in(false); }
  std::string data() const { return dir_ / "data"; }
  // The pending crash queue under the data folder, one JSON record per line.
  std::string queue_file() const { return data() + "/crashes/pending.jsonl"; }
  std::unique_ptr<App> make(crash::CrashEndpoints endpoints) {
    // Both limit sets are overwritten whatever the caller passes: two 1000 ms time limits and a 64
    // KiB size limit, so a mock server that never answers cannot stall a test for long.
    endpoints.upload_limits = {1000ms, 1000ms, 64u * 1024u};
    endpoints.update_limits = {1000ms, 1000ms, 64u * 1024u};
    return make_app({.data_dir = data(),
                     .events = &events_,
                     .secrets = secrets_.get(),
                     .crash_endpoints = endpoints});
  }

  TempDir dir_;
  records::NullEventSink events_;
  std::unique_ptr<platform::SecretStore> secrets_ = platform::make_memory_secret_store();
};

// Switching on answers "null", sets the flag and uploads the queued record; wait_for_requests(1)
// waits for that upload, and reset() ends the app so that exactly one request can be counted with
// none still pending.
TEST_F(CrashCommands, SwitchingOnSetsTheFlagAndStartsOneUpload) {
  MockHttpServer server;
  server.reply_with(CannedReply(200));
  write_file(queue_file(), kRecord + "\n");
  auto app = make({.crash_report_base = server.url()});
  const Reply on = call(*app, "set_crash_opt_in", R"({"enabled":true})");
  ASSERT_TRUE(on.ok) << on.body;
  EXPECT_EQ(on.body, "null");
  EXPECT_TRUE(crash::crash_opt_in());
  ASSERT_TRUE(server.wait_for_requests(1));
  app.reset();
  EXPECT_EQ(server.requests().size(), 1u);
  // The upload goes to /telemetry under the configured crash_report_base.
  EXPECT_EQ(server.requests()[0].path, "/telemetry");
  EXPECT_NE(::access(queue_file().c_str(), F_OK), 0);  // sent, so gone
}

// The flag is set before the app is built, so this switches off from an opted-in state; the server
// has no canned reply, and any request reaching it would fail the empty check.
TEST_F(CrashCommands, SwitchingOffClearsTheFlagAndSendsNothing) {
  MockHttpServer server;
  write_file(queue_file(), kRecord + "\n");
  crash::set_crash_opt_in(true);
  auto app = make({.crash_report_base = server.url()});
  ASSERT_TRUE(call(*app, "set_crash_opt_in", R"({"enabled":false})").ok);
  EXPECT_FALSE(crash::crash_opt_in());
  // get_crash_opt_in answers the flag as a JSON boolean.
  EXPECT_EQ(call(*app, "get_crash_opt_in").body, "false");
  app.reset();
  EXPECT_TRUE(server.requests().empty());
  // The queue is left byte for byte, so switching off neither sends nor drops pending records.
  EXPECT_EQ(read_file(queue_file()), kRecord + "\n");
}

TEST_F(CrashCommands, AFailedWriteNeverSwitchesReportsOn) {
  write_file(data(), "x");  // a file where the data folder should be: nothing can be stored
  auto app = make({});
  // Enabling is refused when the choice cannot be stored, and the flag stays off.
  EXPECT_FALSE(call(*app, "set_crash_opt_in", R"({"enabled":true})").ok);
  EXPECT_FALSE(crash::crash_opt_in());
  // Switching off holds in memory even when it cannot be stored.
  crash::set_crash_opt_in(true);
  // The reply still reports the failed store, even though the in-memory flag ends up off.
  EXPECT_FALSE(call(*app, "set_crash_opt_in", R"({"enabled":false})").ok);
  EXPECT_FALSE(crash::crash_opt_in());
}

// One canned update-server reply (status and body), with the ok flag and reply body that
// check_for_update should give; name becomes the test's suffix.
struct UpdateCase {
  const char* name;
  int status;
  std::string body;
  bool ok;
  std::string answer;
};

// Reuses the crash fixture so each case gets its own data folder and the limits set by make().
class CheckForUpdate : public CrashCommands, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(CheckForUpdate, Answers) {
  MockHttpServer server;
  server.reply_with(CannedReply(GetParam().status, GetParam().body));
  // The endpoint is a template: {{target}} and {{current_version}} are filled in before the
  // request, and the path check below expects them as linux and 1.0.4.
  auto app = make({.update_endpoint = server.url() + "/u/{{target}}/{{current_version}}"});
  const Reply reply = call(*app, "check_for_update");
  EXPECT_EQ(reply.ok, GetParam().ok);
  EXPECT_EQ(reply.body, GetParam().answer);
  // Every case, including the failing one, makes exactly one request.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/u/linux/1.0.4");
  EXPECT_TRUE(dravolint::testing::list_tree(dir_.path()).empty());  // nothing downloaded or kept
}

// A 204 means no update and answers null; a 200 naming a newer version answers it as a JSON
// string; a 200 naming the current 1.0.4 also answers null; a 500 fails with the status code and
// reason phrase in the text.
INSTANTIATE_TEST_SUITE_P(
    Replies, CheckForUpdate,
    ::testing::Values(
        UpdateCase{"none", 204, "", true, "null"},
        UpdateCase{"newer", 200, R"({"version":"1.1.0"})", true, "\"1.1.0\""},
        UpdateCase{"same", 200, R"({"version":"1.0.4"})", true, "null"},
        UpdateCase{"failing", 500, "", false,
                   "Update check failed: the update server answered 500 Internal Server Error"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no update endpoint the check fails at once with a configuration message; no server exists
// here for it to ask.
TEST_F(CrashCommands, CheckForUpdateWithoutAnEndpointAsksNobody) {
  auto app = make({});
  const Reply reply = call(*app, "check_for_update");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "updater not configured: no update endpoint is set");
}

// A job that dies becomes its failure text and, for a user who opted in, one crash record
// with the job runner's own location, relative to the source tree.
TEST_F(CrashCommands, AJobThatDiesIsRecordedWhenOptedIn) {
  crash::install_crash_hook(dir_ / "crashes");  // once in this process: the first folder stays
  // The queue path comes from crash_dir(), which keeps the first folder installed in the process,
  // so it may lie outside this test's temp folder; the unlink that follows removes any queue an
  // earlier test left, so the count below starts from zero.
  const std::string queue = *crash::crash_dir() + "/pending.jsonl";
  ::unlink(queue.c_str());
  crash::set_crash_opt_in(true);
  // run_job catches the throw and turns it into an Error whose text is the prefix followed by the
  // exception's message.
  const Result<std::string> died = run_job("scan task failed: ", []() -> Result<std::string> {
    throw std::runtime_error("row 7 vanished");
  });
  ASSERT_FALSE(died.ok());
  EXPECT_EQ(died.error().text, "scan task failed: row 7 vanished");
  const auto lines = crash::split_queue_lines(read_file(queue));
  ASSERT_EQ(lines.size(), 1u);
  auto record = records::crash_record_from_json_text(lines[0]);
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->message, "row 7 vanished");
  // The record's location is the run_job header, given relative to the source tree, not the lambda
  // in this test.
  EXPECT_TRUE(record->location.starts_with("src/app/run_job.h:")) << record->location;
  EXPECT_EQ(record->app_version, "1.0.4");

  // After opting out, a second dying job adds no line, so the queue still holds just the one
  // record.
  crash::set_crash_opt_in(false);
  (void)run_job(
      "scan task failed: ", []() -> Result<std::string> { crash::internal_failure("x"); });
  EXPECT_EQ(crash::split_queue_lines(read_file(queue)).size(), 1u);
}

}  // namespace
}  // namespace dravolint::app
