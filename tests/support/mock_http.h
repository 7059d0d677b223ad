// support/mock_http.h: a real HTTP server on 127.0.0.1 (port 0) for tests of clients.
//
// It records every request (method, path, headers, body bytes) and answers each with the
// next canned reply (the last one repeats): a status and body, optionally after a delay or
// held until the test releases it, as a redirect, or as a body that never ends.
//   MockHttpServer server;
//   server.reply_with(CannedReply(200, R"({"ok":true})"));
//   ... request to server.url() + "/v1/messages" ...
//   EXPECT_EQ(server.requests().at(0).path, "/v1/messages");
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dravolint::testing {

struct CannedReply {
  explicit CannedReply(int status_code = 200, std::string body_text = "")
      : status(status_code), body(std::move(body_text)) {}
  CannedReply& after(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
  }
  CannedReply& redirect_to(std::string url) {
    location = std::move(url);
    return *this;
  }
  // The reply waits until MockHttpServer::release(): a request that stays in flight for
  // exactly as long as the test needs, whatever the machine's speed.
  CannedReply& held() {
    hold = true;
    return *this;
  }
  CannedReply& endless_body() {
    endless = true;
    return *this;
  }

  int status;
  std::string body;
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};  // before the status line is sent
  std::string location;                // sent as Location when not empty
  bool endless = false;                // the body streams until the client gives up
  bool hold = false;                   // sent only once release() was called
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  // The value of header `name` (lower case), or "" when it was not sent.
  std::string header(const std::string& name) const;
};

class MockHttpServer {
 public:
  MockHttpServer();
  ~MockHttpServer();
  MockHttpServer(const MockHttpServer&) = delete;
  MockHttpServer& operator=(const MockHttpServer&) = delete;

  // "http://127.0.0.1:PORT", no trailing slash.
  std::string url() const;
  int port() const;
  // Queues a reply; once the queue is down to one, that one answers every request.
  void reply_with(CannedReply reply);
  std::vector<RecordedRequest> requests() const;
  // Waits until `count` requests have arrived; false (and a test failure) after `limit`.
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Lets every held reply go, now and from now on.
  void release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port that refuses connections for as long as this lives. A socket holds the
// port bound and never listens: a connection to it is refused, and no other socket (of a
// test running alongside) can take the port in the meantime, as it could once closed.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  // "http://127.0.0.1:{port}"
  std::string url() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace dravolint::testing
