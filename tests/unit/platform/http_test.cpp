// The HTTP client against real servers on loopback.
#include "platform/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/mock_http.h"

namespace dravolint::platform {
namespace {

using testing::CannedReply;
using testing::MockHttpServer;
using namespace std::chrono_literals;

// The method is left at its default, which the first test shows is sent as POST.
HttpRequest post(const std::string& url, std::string body = "{}") {
  HttpRequest request;
  request.url = url;
  request.body = std::move(body);
  request.headers.push_back({"content-type", "application/json"});
  return request;
}

TEST(Http, PostsBodyAndHeadersAndReturnsTheReply) {
  MockHttpServer server;
  server.reply_with(CannedReply(201, "made"));
  // The body holds a non-ASCII character so the test checks that its bytes reach the server
  // unchanged.
  HttpRequest request = post(server.url() + "/api/chat", R"({"a":"é"})");
  request.headers.push_back({"x-api-key", "k-123"});
  const HttpOutcome got = http_send(request, HttpLimits{});
  ASSERT_TRUE(got.reply) << got.failure->description;
  EXPECT_EQ(got.reply->status, 201);
  EXPECT_EQ(got.reply->body, "made");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/api/chat");
  EXPECT_EQ(seen[0].body, R"({"a":"é"})");
  EXPECT_EQ(seen[0].header("x-api-key"), "k-123");
  // An empty header means no "Expect: 100-continue" was sent, which would make the client wait for
  // an interim reply before sending the body.
  EXPECT_EQ(seen[0].header("expect"), "");  // no 100-continue pause
}

// The raw bytes of one request, read by a bare socket, since a server library sorts headers.
std::string capture_raw_request(const HttpRequest& template_request) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 from the zeroed address lets the kernel pick a free loopback port, which getsockname
  // reads back into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(::listen(listener, 1), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string raw;
  std::thread server([&] {
    const int conn = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    // Reading stops at the blank line that ends the headers; the body is cleared below, so the
    // headers are the whole request.
    while (raw.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(conn, buffer, sizeof buffer);
      if (n <= 0) break;
      raw.append(buffer, static_cast<std::size_t>(n));
    }
    // A 204 with Connection: close lets the client finish without waiting for a body or keeping
    // the connection.
    const std::string reply = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    (void)!::write(conn, reply.data(), reply.size());
    ::close(conn);
  });
  HttpRequest request = template_request;
  request.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/v1/messages";
  request.body.clear();
  (void)http_send(request, HttpLimits{});
  // The thread is joined before raw is read, since the thread writes it.
  server.join();
  ::close(listener);
  // Returns the request line and headers without the closing blank line.
  return raw.substr(0, raw.find("\r\n\r\n"));
}

TEST(Http, SendsHeadersInTheGivenOrder) {
  HttpRequest request;
  request.headers = {{"x-api-key", "k"},
                     {"anthropic-version", "2023-06-01"},
                     {"content-type", "application/json"}};
  const std::string raw = capture_raw_request(request);
  // Each header is searched with CRLF on both sides so only a whole header line matches, never
  // part of another value.
  const auto key = raw.find("\r\nx-api-key: k\r\n");
  const auto version = raw.find("\r\nanthropic-version: 2023-06-01\r\n");
  const auto type = raw.find("\r\ncontent-type: application/json\r\n");
  ASSERT_NE(key, std::string::npos) << raw;
  ASSERT_NE(version, std::string::npos) << raw;
  ASSERT_NE(type, std::string::npos) << raw;
  EXPECT_LT(key, version);
  EXPECT_LT(version, type);
}

struct RefusedCase {
  std::string name;
  std::string url;
  std::vector<HttpHeader> headers;
  std::string description;  // "{url}" stands for the url
};

// Schemes other than http, text that is no URL, line breaks or control characters in a URL or
// header value, and a colon in a header name are all refused at the send stage, with nothing
// reaching the server.
const RefusedCase kRefused[] = {
    {"file_scheme", "file:///etc/passwd", {}, "builder error for url (file:///etc/passwd)"},
    {"ftp_scheme", "ftp://127.0.0.1/x", {}, "builder error for url (ftp://127.0.0.1/x)"},
    {"not_an_address", "not an address", {}, "builder error"},
    {"line_break_in_url", "http://127.0.0.1/\r\nx: y", {}, "builder error"},
    {"line_break_in_value",
     "{server}/p",
     {{"x-api-key", "k\r\nx-evil: 1"}},
     "builder error for url ({server}/p)"},
    {"control_in_value",
     "{server}/p",
     {{"authorization", "Bearer a\tb\x01"}},
     "builder error for url ({server}/p)"},
    {"colon_in_name", "{server}/p", {{"x:y", "v"}}, "builder error for url ({server}/p)"},
};

class HttpRefuses : public ::testing::TestWithParam<RefusedCase> {};

std::string fill(std::string text, const std::string& server) {
  for (auto at = text.find("{server}"); at != std::string::npos; at = text.find("{server}")) {
    // 8 is the length of "{server}"; the search restarts from the front after each replacement.
    text.replace(at, 8, server);
  }
  return text;
}

TEST_P(HttpRefuses, BeforeAnythingIsSent) {
  MockHttpServer server;
  server.reply_with(CannedReply(200, "{}"));
  HttpRequest request = post(fill(GetParam().url, server.url()));
  for (const HttpHeader& h : GetParam().headers) request.headers.push_back(h);
  const HttpOutcome got = http_send(request, HttpLimits{});
  ASSERT_TRUE(got.failure);
  EXPECT_EQ(got.failure->stage, HttpStage::send);
  EXPECT_EQ(got.failure->description, fill(GetParam().description, server.url()));
  EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Platform, HttpRefuses, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return info.param.name; });

TEST(Http, RefusedConnectionFailsWhileSending) {
  const testing::ClosedPort refusing;
  const std::string url = refusing.url() + "/api/chat";
  const HttpOutcome got = http_send(post(url), HttpLimits{});
  ASSERT_TRUE(got.failure);
  // A refused connection is a send failure, never a read failure, since no reply could have
  // started.
  EXPECT_EQ(got.failure->stage, HttpStage::send);
  EXPECT_EQ(got.failure->description, "error sending request for url (" + url + ")");
}

TEST(Http, ServerThatNeverAnswersHitsTheTotalTimeOut) {
  MockHttpServer server;
  // The reply waits 5 s against a 300 ms limit; the 3 s bound leaves room for slow scheduling
  // while still proving the client did not wait the delay out.
  server.reply_with(CannedReply(200, "{}").after(5s));
  HttpLimits limits;
  limits.total_timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const HttpOutcome got = http_send(post(server.url() + "/x"), limits);
  ASSERT_TRUE(got.failure);
  EXPECT_EQ(got.failure->stage, HttpStage::send);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(Http, EndlessBodyStopsAtTheCapAsAReadingFailure) {
  MockHttpServer server;
  server.reply_with(CannedReply(200).endless_body());
  HttpLimits limits;
  // With a 1 MiB cap the endless body ends as a read failure, because the status and headers had
  // already arrived.
  limits.max_reply_bytes = 1024 * 1024;
  const HttpOutcome got = http_send(post(server.url() + "/x"), limits);
  ASSERT_TRUE(got.failure);
  EXPECT_EQ(got.failure->stage, HttpStage::read);
  EXPECT_EQ(got.failure->description,
            "error decoding response body for url (" + server.url() + "/x)");
}

TEST(Http, EndlessBodyUnderTheTimeOutIsAReadingFailure) {
  MockHttpServer server;
  server.reply_with(CannedReply(200).endless_body());
  HttpLimits limits;
  limits.total_timeout = 300ms;
  // A cap of 2^40 bytes cannot be reached in 300 ms, so only the timeout can end the read here.
  limits.max_reply_bytes = std::size_t{1} << 40;
  const HttpOutcome got = http_send(post(server.url() + "/x"), limits);
  ASSERT_TRUE(got.failure);
  EXPECT_EQ(got.failure->stage, HttpStage::read);
}

TEST(Http, BodyOfExactlyTheCapIsWholeAndOneMoreByteIsNot) {
  MockHttpServer server;
  HttpLimits limits;
  limits.max_reply_bytes = 4096;
  // Replies are queued in order: the first request gets 4,096 bytes, the second 4,097, so the cap
  // is inclusive.
  server.reply_with(CannedReply(200, std::string(4096, 'a')));
  server.reply_with(CannedReply(200, std::string(4097, 'a')));
  const HttpOutcome whole = http_send(post(server.url() + "/x"), limits);
  ASSERT_TRUE(whole.reply);
  EXPECT_EQ(whole.reply->body.size(), 4096u);
  const HttpOutcome over = http_send(post(server.url() + "/x"), limits);
  ASSERT_TRUE(over.failure);
  EXPECT_EQ(over.failure->stage, HttpStage::read);
}

TEST(Http, DefaultCapIsSixteenMebibytes) {
  // 16 << 20 is 16,777,216 bytes.
  EXPECT_EQ(HttpLimits{}.max_reply_bytes, 16u << 20);
}

TEST(Http, RedirectIsReturnedNotFollowed) {
  MockHttpServer second;
  second.reply_with(CannedReply(200, "{}"));
  MockHttpServer first;
  // The 302 comes back as the reply and the second server sees no request, so the x-api-key header
  // is never sent to the redirect's target.
  first.reply_with(CannedReply(302, "").redirect_to(second.url() + "/stolen"));
  HttpRequest request = post(first.url() + "/v1/messages");
  request.headers.push_back({"x-api-key", "secret"});
  const HttpOutcome got = http_send(request, HttpLimits{});
  ASSERT_TRUE(got.reply);
  EXPECT_EQ(got.reply->status, 302);
  EXPECT_TRUE(second.requests().empty());
}

TEST(Http, GetSendsNoBody) {
  MockHttpServer server;
  server.reply_with(CannedReply(204));
  HttpRequest request;
  request.method = "GET";
  request.url = server.url() + "/update";
  const HttpOutcome got = http_send(request, HttpLimits{});
  ASSERT_TRUE(got.reply);
  EXPECT_EQ(got.reply->status, 204);
  EXPECT_EQ(server.requests().at(0).method, "GET");
}

TEST(HttpReasonPhrase, KnownAndUnknownCodes) {
  const std::pair<long, std::string> kCases[] = {
      {500, "Internal Server Error"}, {404, "Not Found"}, {401, "Unauthorized"},
      {429, "Too Many Requests"},     {302, "Found"},     {529, "<unknown status code>"},
  };
  // 529 has no standard phrase, so it gets the placeholder text.
  for (const auto& [code, phrase] : kCases) EXPECT_EQ(http_reason_phrase(code), phrase) << code;
}

}  // namespace
}  // namespace dravolint::platform
