// platform/http.h: one HTTP exchange over libcurl, with the safe settings always on.
//
// Every request gets a connect and a total time-out, certificate and host checks, http and
// https only, no redirect followed (a 3xx comes back as the reply it is), and a cap on the
// reply body. A header whose name or value holds a control character is refused before
// anything is sent, so a value taken from the user can never add a header of its own.
//
//   HttpRequest request{.url = "http://127.0.0.1:11434/api/chat", .body = body};
//   request.headers.push_back({"content-type", "application/json"});
//   HttpOutcome got = http_send(request, HttpLimits{});
//   if (got.failure) ... got.failure->description ...
//
// Runs on the caller's thread and blocks until the reply is whole or a limit is hit.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dravolint::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "POST";      // "POST" or "GET"
  std::string url;                  // http:// or https:// only
  std::vector<HttpHeader> headers;  // sent in this order, after the client's own
  std::string body;                 // sent as is with POST
};

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{120'000};  // the whole exchange, body included
  std::size_t max_reply_bytes = 16u * 1024u * 1024u;
};

struct HttpReply {
  long status = 0;
  std::string body;          // the bytes as they came
  std::string content_type;  // the Content-Type header's value; "" when none came
};

// Where an exchange failed: before the reply's status and headers were in (nothing
// usable came back: a refused address, no connection, TLS, a time-out), or while its
// body was being read (a time-out, a cut connection, a body over the cap).
enum class HttpStage { send, read };

struct HttpFailure {
  HttpStage stage = HttpStage::send;
  // The kind text, then " for url ({url})" when the address is known, e.g.
  // "error sending request for url (http://127.0.0.1:9/api/chat)".
  std::string description;
};

struct HttpOutcome {
  std::optional<HttpReply> reply;      // set on success, whatever the status
  std::optional<HttpFailure> failure;  // set otherwise
};

// The standard reason phrase of `status` ("Internal Server Error"), or
// "<unknown status code>" for a code without one.
std::string http_reason_phrase(long status);

// Sends one request and reads the whole reply. Header values are wiped from the
// client's own copies when the exchange ends, since they may carry keys.
HttpOutcome http_send(const HttpRequest& request, const HttpLimits& limits);

}  // namespace dravolint::platform
