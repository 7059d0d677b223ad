/*
 * Sends one HTTP exchange through libcurl loaded at run time. curl() binds the functions once;
 * is_web_address and the header checks refuse bad input before a handle exists; http_send sets
 * every option, runs the transfer and turns the result into a reply or a failure. Both callbacks
 * share one Transfer, which caps the body and records whether the final headers arrived. That flag
 * decides whether a failed transfer is reported at the send or the read stage.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <memory>

#include "platform/system_library.h"

namespace dravolint::platform {

namespace {

// The libcurl functions this client calls, from libcurl opened on first use.
struct Curl {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  std::string error;  // why libcurl cannot be used; "" when it can
};

// libcurl, loaded and initialised once, the first time a request is sent.
const Curl& curl() {
  static const Curl api = [] {
    Curl c;
    SystemLibrary library("libcurl.so.4");
    library.bind(c.global_init, "curl_global_init");
    library.bind(c.url, "curl_url");
    library.bind(c.url_set, "curl_url_set");
    library.bind(c.url_get, "curl_url_get");
    library.bind(c.url_cleanup, "curl_url_cleanup");
    library.bind(c.free, "curl_free");
    library.bind(c.slist_append, "curl_slist_append");
    library.bind(c.slist_free_all, "curl_slist_free_all");
    library.bind(c.easy_init, "curl_easy_init");
    library.bind(c.easy_setopt, "curl_easy_setopt");
    library.bind(c.easy_perform, "curl_easy_perform");
    library.bind(c.easy_getinfo, "curl_easy_getinfo");
    library.bind(c.easy_cleanup, "curl_easy_cleanup");
    c.error = library.error();
    // global_init runs only when every symbol bound; otherwise error stays set, and each http_send
    // returns it as a send failure without calling into curl.
    if (c.error.empty()) c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return api;
}

struct EasyCleanup {
  void operator()(CURL* easy) const noexcept { curl().easy_cleanup(easy); }
};
struct UrlCleanup {
  void operator()(CURLU* url) const noexcept { curl().url_cleanup(url); }
};
struct CharFree {
  void operator()(char* text) const noexcept { curl().free(text); }
};
// The header list holds copies of values that may be API keys: zeroed before freeing.
struct WipingSlistFree {
  // Zeroes every node's text up to its terminating zero before curl frees the list, so copies of
  // keys are not left in freed memory.
  void operator()(curl_slist* list) const noexcept {
    for (curl_slist* node = list; node != nullptr; node = node->next) {
      if (node->data != nullptr) explicit_bzero(node->data, std::strlen(node->data));
    }
    curl().slist_free_all(list);
  }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Url = std::unique_ptr<CURLU, UrlCleanup>;
using CurlText = std::unique_ptr<char, CharFree>;
using HeaderList = std::unique_ptr<curl_slist, WipingSlistFree>;

std::string for_url(std::string_view kind, const std::string& url) {
  return std::string(kind) + " for url (" + url + ")";
}

// True for any byte below 0x20 or 0x7f, so "a\r\nX-Extra: 1" is caught; bytes from 0x80 up pass,
// leaving UTF-8 text alone.
bool has_control(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// The address as curl understands it, http or https only; nullopt when it is refused.
// Checking here means a refused address never reaches a socket.
bool is_web_address(const std::string& url) {
  Url parsed(curl().url());
  if (!parsed || has_control(url)) return false;
  if (curl().url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* raw = nullptr;
  if (curl().url_get(parsed.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK) return false;
  const CurlText scheme(raw);
  return strcasecmp(scheme.get(), "http") == 0 || strcasecmp(scheme.get(), "https") == 0;
}

struct Transfer {
  std::string body;
  std::size_t cap = 0;
  bool over_cap = false;
  bool headers_done = false;  // the final status line and headers are in
};

// Appends each chunk unless the total would pass the cap. With a 100-byte cap, 60 bytes are kept;
// 50 more would make 110, so it returns 0, curl ends with a write error, and body keeps the 60.
// Any body byte also means the headers are done.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  transfer->headers_done = true;
  if (transfer->body.size() + bytes > transfer->cap) {
    transfer->over_cap = true;
    return 0;  // curl stops the transfer with a write error
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// Each header line clears headers_done and the blank end line sets it. After an interim 100 reply,
// the next status line clears it again until the final reply's blank line.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // The blank line after the headers of the final reply (curl reports interim 1xx
  // replies through here too, so each blank line is only "maybe final").
  if (bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n'))
    transfer->headers_done = true;
  else
    transfer->headers_done = false;
  return bytes;
}

}  // namespace

std::string http_reason_phrase(long status) {
  struct Phrase {
    long code;
    const char* text;
  };
  static constexpr Phrase kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // Linear search of the table; a code missing from it, such as 306 or 0, gets the unknown text.
  for (const Phrase& phrase : kPhrases) {
    if (phrase.code == status) return phrase.text;
  }
  return "<unknown status code>";
}

// Checks run in order: libcurl usable, address, headers, options. Each refusal is a send-stage
// failure returned before easy_perform, so nothing reaches the network.
HttpOutcome http_send(const HttpRequest& request, const HttpLimits& limits) {
  const auto builder_error = [&](bool known_url) {
    return HttpOutcome{
        std::nullopt, HttpFailure{HttpStage::send, known_url ? for_url("builder error", request.url)
                                                             : std::string("builder error")}};
  };
  if (!curl().error.empty()) {
    return HttpOutcome{std::nullopt, HttpFailure{HttpStage::send, curl().error}};
  }
  if (!is_web_address(request.url)) {
    // A text curl cannot read as an address has no url worth naming; a readable one with
    // another scheme (file:, ftp:) is named so the user sees what was refused.
    Url parsed(curl().url());
    const bool readable = parsed && !has_control(request.url) &&
                          curl().url_set(parsed.get(), CURLUPART_URL, request.url.c_str(),
                                         CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    return builder_error(readable);
  }
  HeaderList headers;
  for (const HttpHeader& header : request.headers) {
    // An empty name, a control byte in either part, or a colon in the name is refused; a colon
    // would move the split between name and value.
    if (header.name.empty() || has_control(header.name) || has_control(header.value) ||
        header.name.find(':') != std::string::npos) {
      return builder_error(true);
    }
    std::string line = header.name + ": " + header.value;
    // curl_slist_append copies line, so the local text is zeroed at once; on failure it returns
    // null, and headers still owns, wipes and frees the old list.
    curl_slist* grown = curl().slist_append(headers.get(), line.c_str());
    explicit_bzero(line.data(), line.size());
    if (grown == nullptr) return builder_error(true);
    (void)headers.release();
    headers.reset(grown);
  }
  // No "Expect: 100-continue" pause before a large body.
  curl_slist* grown = curl().slist_append(headers.get(), "Expect:");
  if (grown == nullptr) return builder_error(true);
  (void)headers.release();
  headers.reset(grown);

  // Declared after headers, so it is destroyed first and the handle never outlives the header list
  // it points to.
  Easy easy(curl().easy_init());
  if (!easy) return builder_error(true);
  CURL* e = easy.get();
  Transfer transfer;
  transfer.cap = limits.max_reply_bytes;
  char curl_message[CURL_ERROR_SIZE] = {};
  // Every option below is a safety setting: a failure to set one refuses the request
  // rather than sending without it.
  bool set = true;
  // Once any call fails, set stays false; later options are still applied, but the request is
  // refused at the check below.
  const auto opt = [&set](CURLcode code) { set = set && code == CURLE_OK; };
  opt(curl().easy_setopt(e, CURLOPT_URL, request.url.c_str()));
  opt(curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  opt(curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  opt(curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
  opt(curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
  opt(curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
  opt(curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  opt(curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(limits.connect_timeout.count())));
  opt(curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count())));
  opt(curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()));
  opt(curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body));
  opt(curl().easy_setopt(e, CURLOPT_WRITEDATA, &transfer));
  opt(curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header));
  opt(curl().easy_setopt(e, CURLOPT_HEADERDATA, &transfer));
  opt(curl().easy_setopt(e, CURLOPT_ERRORBUFFER, curl_message));
  if (request.method == "POST") {
    // The size is given explicitly, so a body holding zero bytes is sent whole; curl reads it from
    // request.body in place during easy_perform.
    opt(curl().easy_setopt(e, CURLOPT_POST, 1L));
    opt(curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(request.body.size())));
    opt(curl().easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data()));
  } else if (request.method == "GET") {
    opt(curl().easy_setopt(e, CURLOPT_HTTPGET, 1L));
  } else {
    // Any method other than exactly "POST" or "GET", including lower-case "post", is refused with
    // the url named.
    set = false;
  }
  if (!set) return builder_error(true);

  const CURLcode code = curl().easy_perform(e);
  if (code != CURLE_OK) {
    // A body over the cap is a read failure, as is any error after the final headers, such as a
    // time-out mid-body; an error before them, like no connection or TLS, is a send failure.
    if (transfer.over_cap || transfer.headers_done) {
      return HttpOutcome{
          std::nullopt,
          HttpFailure{HttpStage::read, for_url(transfer.over_cap ? "error decoding response body"
                                                                 : "request or response body error",
                                               request.url)}};
    }
    return HttpOutcome{std::nullopt,
                       HttpFailure{HttpStage::send, for_url("error sending request", request.url)}};
  }
  long status = 0;
  curl().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  const char* content_type = nullptr;
  // The text belongs to the easy handle, so it is copied into the reply's string before easy is
  // destroyed at return; null becomes "".
  curl().easy_getinfo(e, CURLINFO_CONTENT_TYPE, &content_type);
  return HttpOutcome{HttpReply{status, std::move(transfer.body), content_type ? content_type : ""},
                     std::nullopt};
}

}  // namespace dravolint::platform
