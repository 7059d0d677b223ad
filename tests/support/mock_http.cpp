/*
 * Runs a cpp-httplib server on its own thread, bound to a free loopback port. Every GET and POST
 * goes to Impl::handle, which records the request and then takes the next canned reply, waiting
 * out a hold or a delay before it answers. One mutex and condition variable carry three signals: a
 * request was recorded, release() was called, and the destructor is stopping. Test threads and
 * handler threads all wake on each and recheck their own condition. ClosedPort binds a loopback
 * socket without listening, so a connection to its port is refused.
 */
#include "support/mock_http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace dravolint::testing {

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return "";
}

struct MockHttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;  // a request arrived, a release, the stop
  bool stopping = false;
  bool released = false;
  std::deque<CannedReply> replies;
  std::vector<RecordedRequest> recorded;

  // Returns the front reply but pops it only while more than one is queued, so the last reply
  // answers every later request. With nothing queued, the answer is a plain-text 500.
  CannedReply next_reply() {
    std::lock_guard lock(mutex);
    if (replies.empty()) {
      CannedReply missing(500, "no canned reply");
      missing.content_type = "text/plain";
      return missing;
    }
    CannedReply reply = replies.front();
    if (replies.size() > 1) replies.pop_front();
    return reply;
  }

  // Waits `delay`, or less when the server is being stopped.
  void wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, delay, [this] { return stopping; });
  }
  void wait_for_release() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stopping || released; });
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest seen{req.method, req.path, {}, req.body};
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      seen.headers.emplace_back(lower, value);
    }
    {
      std::lock_guard lock(mutex);
      recorded.push_back(std::move(seen));
    }
    // The request is recorded and waiters are woken before any hold or delay, so a test can see a
    // held request arrive while it is still in flight.
    changed.notify_all();
    const CannedReply reply = next_reply();
    // The hold is waited out before the delay, and both end early once stopping is set. This lets
    // the destructor finish while a reply is still held.
    if (reply.hold) wait_for_release();
    if (reply.delay.count() > 0) wait(reply.delay);
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    if (reply.endless) {
      // Each provider call writes one 64 KiB chunk of 'x'. It returns false once stopping is set,
      // or when the write fails because the client went away, and either ends the stream.
      res.set_chunked_content_provider(reply.content_type, [this](size_t, httplib::DataSink& sink) {
        const std::string chunk(64 * 1024, 'x');
        {
          std::lock_guard lock(mutex);
          if (stopping) return false;
        }
        return sink.write(chunk.data(), chunk.size());
      });
      return;
    }
    res.set_content(reply.body, reply.content_type);
  }
};

MockHttpServer::MockHttpServer() : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  const auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
    impl->handle(req, res);
  };
  // This route is registered before the catch-all patterns, so the startup probe is answered here
  // and never recorded.
  impl->server.Get("/mock-server-ready", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ready", "text/plain");
  });
  impl->server.Get(".*", handler);
  impl->server.Post(".*", handler);
  // The port is known before the listening thread starts; a result that is not positive means
  // binding failed.
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  if (impl->port <= 0) throw std::runtime_error("mock server could not bind");
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  // stop() before the listening loop has started would leave the loop running forever, so
  // the server is ready once it has answered a first request (the kernel queues the
  // connection until the loop accepts it). That request is not recorded.
  httplib::Client probe("127.0.0.1", impl->port);
  probe.set_connection_timeout(std::chrono::seconds(30));
  probe.set_read_timeout(std::chrono::seconds(30));
  const auto ready = probe.Get("/mock-server-ready");
  if (!ready || ready->status != 200) {
    std::fprintf(stderr, "mock server on port %d did not start\n", impl->port);
    std::abort();  // its thread may never have entered the loop: nothing can stop it
  }
}

MockHttpServer::~MockHttpServer() {
  {
    std::lock_guard lock(impl_->mutex);
    // Setting stopping under the lock before notifying wakes every held or delayed handler and
    // ends endless streams, so stop() and join can return.
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string MockHttpServer::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}
int MockHttpServer::port() const {
  return impl_->port;
}

void MockHttpServer::reply_with(CannedReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies.push_back(std::move(reply));
}

std::vector<RecordedRequest> MockHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

// The predicate is checked before any waiting, so requests that were already recorded count at
// once.
bool MockHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  if (impl_->changed.wait_for(lock, limit, [&] { return impl_->recorded.size() >= count; })) {
    return true;
  }
  ADD_FAILURE() << "the server saw " << impl_->recorded.size() << " requests, not " << count;
  return false;
}

void MockHttpServer::release() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->released = true;
  }
  impl_->changed.notify_all();
}

// Binding port 0 lets the kernel pick a free port, which getsockname reads back. If socket, bind
// or getsockname fails, port_ stays 0 and the expectation reports it.
ClosedPort::ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port_ = ntohs(addr.sin_port);
  }
  EXPECT_NE(port_, 0) << "no loopback port could be bound";
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ClosedPort::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace dravolint::testing
