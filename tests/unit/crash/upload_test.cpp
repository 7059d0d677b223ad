// The crash-report upload against real HTTP servers on loopback.
#include "crash/upload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

#include "crash/capture.h"
#include "records/crash_record.h"
#include "support/mock_http.h"
#include "support/temp_dir.h"

namespace dravolint::crash {
namespace {

using namespace std::chrono_literals;
using testing::CannedReply;
using testing::MockHttpServer;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string line(int n) {
  records::CrashRecord record{"panic",
                              "src/a.cpp:" + std::to_string(n),
                              "failure " + std::to_string(n),
                              "1.0.4",
                              "linux x86_64",
                              1700000000u + n,
                              std::nullopt};
  return records::crash_record_to_json(record);
}

// Only a hung exchange runs this long. A host that answers is waited for, however slow a busy
// machine makes it, and so is one whose answer a test holds back while it works: an exchange
// cut short meanwhile would leave its record both received and still queued, the upload's
// rightful answer to a host that did not reply in time. Short limits only where the time-out
// is the case.
constexpr std::chrono::milliseconds kAnswerLimit = 60s;

class Upload : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir(folder_.c_str(), 0700); }
  UploadSettings settings_for(const std::string& base,
                              std::chrono::milliseconds limit = kAnswerLimit) {
    UploadSettings settings;
    settings.base_url = base;
    settings.limits = {limit, limit, 64u * 1024u};
    settings.secrets = secrets_.get();
    return settings;
  }
  std::string queue_text() const { return read_file(queue_.file_path()); }
  bool queue_exists() const { return ::access(queue_.file_path().c_str(), F_OK) == 0; }

  TempDir dir_;
  std::string folder_ = dir_ / "crashes";
  CrashQueue queue_{folder_};
  std::unique_ptr<platform::SecretStore> secrets_ = platform::make_memory_secret_store();
  MockHttpServer server_;
};

TEST_F(Upload, AllAcceptedDeletesTheQueueAndSendsEachRecordWithTheId) {
  write_file(queue_.file_path(), line(1) + "\n" + line(2) + "\n" + line(3) + "\n");
  server_.reply_with(CannedReply(200, "{}"));
  const UploadRun run = upload_pending_crashes(queue_, settings_for(server_.url()));
  EXPECT_EQ(run.accepted, 3u);
  EXPECT_FALSE(queue_exists());
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 3u);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].path, "/telemetry");
    EXPECT_EQ(seen[i].header("content-type"), "application/json");
    auto sent = records::crash_record_from_json_text(seen[i].body);
    ASSERT_TRUE(sent.ok()) << seen[i].body;
    EXPECT_EQ(sent->message, "failure " + std::to_string(i + 1));  // in file order
    ASSERT_TRUE(sent->install_id.has_value());
    ids.insert(*sent->install_id);
  }
  ASSERT_EQ(ids.size(), 1u);
  const std::string id = *ids.begin();
  EXPECT_EQ(id.size(), 20u);
  EXPECT_TRUE(id.starts_with("dvl-"));
  // The id is made once: a later run sends the same one.
  write_file(queue_.file_path(), line(4) + "\n");
  (void)upload_pending_crashes(queue_, settings_for(server_.url()));
  auto later = records::crash_record_from_json_text(server_.requests().back().body);
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later->install_id, id);
}

TEST_F(Upload, AFailedRecordStaysAsItsRawLine) {
  const std::string odd_spacing =
      R"({"kind": "panic","location":"src/b.cpp:2","message":"m","app_version":"1.0.4","os":"linux x86_64","at":5})";
  write_file(queue_.file_path(), line(1) + "\n" + odd_spacing + "\r\n" + line(3) + "\n");
  server_.reply_with(CannedReply(200));
  server_.reply_with(CannedReply(500, "down"));
  server_.reply_with(CannedReply(200));
  (void)upload_pending_crashes(queue_, settings_for(server_.url()));
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(queue_text(), odd_spacing + "\n");
}

TEST_F(Upload, AnUnreachableHostLeavesTheQueueByteForByte) {
  const std::string before = line(1) + "\n\n  \n" + line(2) + "\r\n" + line(3);
  write_file(queue_.file_path(), before);
  const testing::ClosedPort refusing;
  const UploadRun run = upload_pending_crashes(queue_, settings_for(refusing.url()));
  EXPECT_EQ(run.kept, 3u);
  EXPECT_EQ(queue_text(), before);
}

TEST_F(Upload, AHostThatNeverAnswersTimesOutAndKeepsTheRecord) {
  write_file(queue_.file_path(), line(1) + "\n");
  server_.reply_with(CannedReply(200).after(5s));
  const auto start = std::chrono::steady_clock::now();
  (void)upload_pending_crashes(queue_, settings_for(server_.url(), 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_EQ(queue_text(), line(1) + "\n");
}

TEST_F(Upload, ARedirectIsNotFollowedAndTheRecordStays) {
  MockHttpServer elsewhere;
  server_.reply_with(CannedReply(302).redirect_to(elsewhere.url() + "/telemetry"));
  write_file(queue_.file_path(), line(1) + "\n");
  (void)upload_pending_crashes(queue_, settings_for(server_.url()));
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_EQ(queue_text(), line(1) + "\n");
}

TEST_F(Upload, UnparseableLinesAreDroppedWithTheAcceptedOnes) {
  write_file(queue_.file_path(), "not a record\n\n" + line(1) + "\n");
  server_.reply_with(CannedReply(200));
  const UploadRun run = upload_pending_crashes(queue_, settings_for(server_.url()));
  EXPECT_EQ(run.dropped, 1u);
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_FALSE(queue_exists());
}

TEST_F(Upload, BlankLinesGoOnlyWhenSomethingWasHandled) {
  write_file(queue_.file_path(), line(1) + "\n\n" + line(2) + "\n");
  server_.reply_with(CannedReply(500));
  server_.reply_with(CannedReply(200));
  (void)upload_pending_crashes(queue_, settings_for(server_.url()));
  EXPECT_EQ(queue_text(), line(1) + "\n");
}

TEST_F(Upload, NothingIsSentWithoutAnAllowedEndpointOrAQueue) {
  write_file(queue_.file_path(), line(1) + "\n");
  EXPECT_FALSE(upload_pending_crashes(queue_, settings_for("")).ran);
  EXPECT_FALSE(upload_pending_crashes(queue_, settings_for("http://example.com")).ran);
  EXPECT_EQ(queue_text(), line(1) + "\n");
  ::unlink(queue_.file_path().c_str());
  EXPECT_FALSE(upload_pending_crashes(queue_, settings_for(server_.url())).ran);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Upload, WithoutASecretServiceRecordsGoWithANullId) {
  secrets_ = platform::make_memory_secret_store(false);
  write_file(queue_.file_path(), line(1) + "\n");
  (void)upload_pending_crashes(queue_, settings_for(server_.url()));
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_NE(server_.requests()[0].body.find(R"("install_id":null)"), std::string::npos);
}

TEST_F(Upload, SwitchingReportsOffStopsBeforeTheNextRecord) {
  write_file(queue_.file_path(), line(1) + "\n" + line(2) + "\n" + line(3) + "\n");
  server_.reply_with(CannedReply(200));
  std::atomic<int> asked{0};
  UploadSettings settings = settings_for(server_.url());
  settings.keep_going = [&asked] { return ++asked <= 1; };  // switched off after the first
  const UploadRun run = upload_pending_crashes(queue_, settings);
  EXPECT_EQ(run.accepted, 1u);
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(queue_text(), line(2) + "\n" + line(3) + "\n");
}

TEST_F(Upload, OneRunAtATime) {
  write_file(queue_.file_path(), line(1) + "\n");
  server_.reply_with(CannedReply(200).held());
  std::thread first([&] { (void)upload_pending_crashes(queue_, settings_for(server_.url())); });
  // The first run's record has reached the host: that run is under way until released.
  ASSERT_TRUE(server_.wait_for_requests(1));
  EXPECT_FALSE(upload_pending_crashes(queue_, settings_for(server_.url())).ran);  // dropped
  server_.release();
  first.join();
  EXPECT_EQ(server_.requests().size(), 1u);
}

// Eight threads fail while an upload runs: every record is received once or still queued.
// Each adds its record as the hook does, but waits for the queue's lock as long as the
// others' turns take: the hook's own second of waiting can pass on a loaded machine, and
// what is asked here is whether the upload's rewriting of the queue drops a line.
TEST_F(Upload, FailuresDuringAnUploadAreNeverLost) {
  std::string initial;
  for (int i = 0; i < 6; ++i) initial += line(i) + "\n";
  write_file(queue_.file_path(), initial);
  server_.reply_with(CannedReply(200).held());
  std::thread upload([&] { (void)upload_pending_crashes(queue_, settings_for(server_.url())); });
  // The upload has taken its first record and waits for the host's answer.
  ASSERT_TRUE(server_.wait_for_requests(1));
  std::vector<std::thread> failing;
  for (int t = 0; t < 8; ++t) {
    failing.emplace_back([this, t] {
      for (int i = 0; i < 3; ++i) {
        const FailureInfo failure{"thread " + std::to_string(t) + " #" + std::to_string(i),
                                  "src/w.cpp", 9};
        EXPECT_TRUE(queue_.append(records::crash_record_to_json(
                                      make_crash_record(failure, std::chrono::system_clock::now())),
                                  10min));
      }
    });
  }
  // Half the failures land while the first answer is held, the rest while the upload goes on.
  for (std::size_t t = 0; t < failing.size() / 2; ++t) failing[t].join();
  server_.release();
  for (auto& thread : failing) {
    if (thread.joinable()) thread.join();
  }
  upload.join();
  std::multiset<std::string> seen;
  for (const auto& request : server_.requests()) {
    auto record = records::crash_record_from_json_text(request.body);
    ASSERT_TRUE(record.ok());
    seen.insert(record->message);
  }
  for (const std::string& queued : split_queue_lines(queue_text())) {
    auto record = records::crash_record_from_json_text(queued);
    ASSERT_TRUE(record.ok());
    seen.insert(record->message);
  }
  std::multiset<std::string> expected;
  for (int i = 0; i < 6; ++i) expected.insert("failure " + std::to_string(i));
  for (int t = 0; t < 8; ++t)
    for (int i = 0; i < 3; ++i)
      expected.insert("thread " + std::to_string(t) + " #" + std::to_string(i));
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace dravolint::crash
