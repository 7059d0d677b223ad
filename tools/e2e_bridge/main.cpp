// tools/e2e_bridge/main.cpp: the core and the packaged page over HTTP, for page tests.
//
//   dravolint-e2e-bridge [--opener-log=FILE] [--memory-secrets] [--anthropic-url=URL]
//   [--openai-url=URL]
//                        [--crash-report-url=URL] [--update-url=URL]
//
// The test flags: --memory-secrets keeps API keys in the bridge's memory instead of the
// Secret Service; --anthropic-url and --openai-url send those providers' requests to a
// mock provider on loopback; --crash-report-url and --update-url do the same for crash
// reports and the update check, which otherwise send nothing. Crash capture is installed
// as the desktop program installs it.
//
// Listens on 127.0.0.1 at a free port and prints one JSON line {"url","token"} on stdout
// once it accepts requests. Every request needs the token (header X-Dravolint-Token, or
// ?token= for the event stream) and the bridge's own Host and Origin; anything else is
// answered 403. Routes:
//   GET  /.bridge/bridge.js      the bridge object, to inject before the page's script
//   POST /invoke/{command}       body: the argument object; 200 JSON result or 422 error text
//                                (with X-Dravolint-Parts: a large result in parts, see
//                                answer_parts)
//   GET  /events                 the core's events as server-sent events
//   POST /dialog/open|save       the next queued dialog answer (null when none is queued)
//   POST /.test/dialog-answers   queue answers (a JSON array) for the dialogs to come
//   GET  /.test/dialogs          the dialog requests so far, with their options
//   GET  /.test/opener-log       what the page asked the opener to open or reveal
//   POST /.test/emit             {"event","payload"}: sent to the pages like a core event
//   GET  anything else           the packaged page, by the same lookup as the desktop window
// The data folder is $XDG_DATA_HOME/app.dravolint.desktop, as for the desktop program.
#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/crash_reports.h"
#include "app/data_paths.h"
#include "app/dispatch.h"
#include "app/settings_store.h"
#include "assets/asset_table.h"
#include "crash/capture.h"
#include "event_hub.h"
#include "recording_opener.h"
#include "request_checks.h"
#include "shell/bridge_script.h"

namespace {

using dravolint::e2e::EventHub;
using Json = nlohmann::json;

constexpr const char* kCsp = "default-src 'self'";

struct DialogDesk {
  std::mutex lock;
  std::deque<std::string> answers;  // JSON texts
  Json requests = Json::array();
};

// Sends `body` as it is. cpp-httplib compresses every text/* reply (and JavaScript) for a
// browser that offers br or gzip, with Brotli at its highest quality: each page load paid
// that again for the whole page, which made the compressor the bridge's busiest code in a
// test run. A reply of a known length from a content provider is written uncompressed, and
// loopback needs no compression. A request for ranges gets the plain body instead: cpp-httplib
// sizes a provider's ranges from the request as written, so a range reaching past the end
// would announce more bytes than the text has and read them from beyond it, while a body's
// ranges it cuts to the text (or refuses, 416).
void send_uncompressed(const httplib::Request& req, httplib::Response& res, std::string body,
                       const char* type) {
  if (body.empty() || !req.ranges.empty()) {
    res.set_content(std::move(body), type);
    return;
  }
  auto text = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(text->size(), type,
                           [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             if (offset > text->size() || length > text->size() - offset)
                               return false;
                             return sink.write(text->data() + offset, length);
                           });
}

void answer_text(const httplib::Request& req, httplib::Response& res, int status,
                 const std::string& text) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  send_uncompressed(req, res, text, "text/plain; charset=utf-8");
}

// Replies go uncompressed: cpp-httplib compresses a reply typed exactly "application/json"
// whenever the browser offers br or gzip (Brotli at its highest quality took 15 s for a 9 MB
// scan), and the tests are here to time the core, not the compressor. A type with a charset
// is left alone.
void answer_json(httplib::Response& res, const std::string& json) {
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_content(json, "application/json; charset=utf-8");
}

// A result the page takes in parts (the header X-Dravolint-Parts names the array member, as
// the desktop window's third message element does): the parts of cut_result, one a line, with
// X-Dravolint-Parts saying how many, written part by part as the connection takes them (a
// copy of the whole text would cost as much as the page's wait it spares). Compact JSON holds
// no raw line break; a result whose text does anyway is answered whole.
void answer_parts(httplib::Response& res, std::string json, const std::string& member) {
  using dravolint::shell::ResultCut;
  if (member.empty() || json.size() < dravolint::shell::kHeldResultBytes ||
      json.find('\n') != std::string::npos || !dravolint::shell::is_plain_json_literal(json)) {
    answer_json(res, json);
    return;
  }
  auto cut = std::make_shared<ResultCut>(dravolint::shell::cut_result(json, member));
  if (!cut->cut()) {
    answer_json(res, json);
    return;
  }
  auto text = std::make_shared<const std::string>(std::move(json));
  auto next = std::make_shared<std::size_t>(0);  // the part to write
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Dravolint-Parts", std::to_string(cut->parts()));
  res.set_chunked_content_provider(
      "application/json; charset=utf-8", [text, cut, next](std::size_t, httplib::DataSink& sink) {
        if (*next == cut->parts()) {
          sink.done();
          return true;
        }
        const std::size_t part = (*next)++;
        if (part == 0) return sink.write(cut->head.data(), cut->head.size());
        const auto [from, to] = cut->spans[part - 1];
        return sink.write("\n[", 2) && sink.write(text->data() + from, to - from) &&
               sink.write("]", 1);
      });
}

}  // namespace

int main(int argc, char** argv) {
  std::string opener_log;
  dravolint::app::AppConfig config;
  std::unique_ptr<dravolint::platform::SecretStore> memory_secrets;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--opener-log=", 13) == 0) {
      opener_log = argv[i] + 13;
    } else if (std::strcmp(argv[i], "--memory-secrets") == 0) {
      memory_secrets = dravolint::platform::make_memory_secret_store();
    } else if (std::strncmp(argv[i], "--anthropic-url=", 16) == 0) {
      config.ai_endpoints.anthropic = argv[i] + 16;
    } else if (std::strncmp(argv[i], "--openai-url=", 13) == 0) {
      config.ai_endpoints.openai = argv[i] + 13;
    } else if (std::strncmp(argv[i], "--crash-report-url=", 19) == 0) {
      config.crash_endpoints.crash_report_base = argv[i] + 19;
    } else if (std::strncmp(argv[i], "--update-url=", 13) == 0) {
      config.crash_endpoints.update_endpoint = argv[i] + 13;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--opener-log=FILE] [--memory-secrets] [--anthropic-url=URL] "
                   "[--openai-url=URL] [--crash-report-url=URL] [--update-url=URL]\n",
                   argv[0]);
      return 2;
    }
  }

  // SIGTERM and SIGINT are taken by one thread below, so the server stops cleanly and the
  // command layer finishes its work before the process ends.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string data_dir;
  if (auto dir = dravolint::app::default_data_dir(); dir.ok()) data_dir = *dir;
  EventHub hub;
  dravolint::e2e::RecordingOpener opener(opener_log);
  config.data_dir = data_dir;
  config.events = &hub;
  config.opener = &opener;
  config.secrets = memory_secrets.get();
  auto app = dravolint::app::make_app(std::move(config));
  if (!data_dir.empty()) {
    // As the desktop program's set-up does: the hook, the stored choice, the upload.
    dravolint::crash::install_crash_hook(data_dir + "/crashes");
    const bool opted_in = dravolint::app::load_settings(*app).crash_reports_opt_in.value_or(false);
    dravolint::crash::set_crash_opt_in(opted_in);
    if (opted_in) dravolint::app::start_crash_upload(*app);
  }
  DialogDesk dialogs;
  const std::string token = dravolint::e2e::make_token();

  httplib::Server server;
  // httplib takes ownership of the queue it is handed.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // A body that never ends is refused (413) rather than held in memory: the largest list the
  // page sends fits well inside this.
  server.set_payload_max_length(std::size_t{256} << 20);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "dravolint-e2e-bridge: cannot listen on 127.0.0.1\n");
    return 1;
  }
  const std::string base_url = "http://127.0.0.1:" + std::to_string(port);

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    const bool host_ok = dravolint::e2e::host_allowed(req.get_header_value("Host"), port);
    const bool origin_ok = !req.has_header("Origin") ||
                           dravolint::e2e::origin_allowed(req.get_header_value("Origin"), port);
    std::string given = req.get_header_value("X-Dravolint-Token");
    if (given.empty() && req.has_param("token")) given = req.get_param_value("token");
    if (host_ok && origin_ok && dravolint::e2e::same_token(token, given)) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    answer_text(req, res, 403, "forbidden");
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Get("/.bridge/bridge.js", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    send_uncompressed(req, res, dravolint::e2e::http_bridge_script(base_url, token),
                      "text/javascript; charset=utf-8");
  });

  server.Post(R"(/invoke/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string command = httplib::detail::decode_url(req.matches[1].str(), false);
    std::string args = req.body.empty() ? "{}" : req.body;
    auto answer = std::make_shared<std::promise<dravolint::app::Reply>>();
    auto reply = answer->get_future();
    dravolint::app::dispatch_command(
        *app, command, std::move(args),
        [answer](dravolint::app::Reply r) { answer->set_value(std::move(r)); });
    dravolint::app::Reply r = reply.get();
    if (r.ok)
      answer_parts(res, std::move(r.body), req.get_header_value("X-Dravolint-Parts"));
    else
      answer_text(req, res, 422, r.body);
  });

  server.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
    auto subscription = hub.subscribe();
    auto greeted = std::make_shared<bool>(false);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [subscription, greeted](std::size_t, httplib::DataSink& sink) {
          if (!*greeted) {
            *greeted = true;  // headers and a first line at once: the page's "open" fires now
            static constexpr char kHello[] = ": connected\n\n";
            return sink.write(kHello, sizeof kHello - 1);
          }
          auto frame = subscription->next(5000);
          if (subscription->closed()) {
            sink.done();
            return true;
          }
          if (!frame) {
            static constexpr char kKeepAlive[] = ": keep-alive\n\n";
            return sink.write(kKeepAlive, sizeof kKeepAlive - 1);
          }
          return sink.write(frame->data(), frame->size());
        },
        [&hub, subscription](bool) { hub.unsubscribe(subscription); });
  });

  server.Post(R"(/dialog/(open|save))", [&](const httplib::Request& req, httplib::Response& res) {
    Json options = Json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
    if (options.is_discarded()) options = nullptr;
    std::string answer = "null";
    {
      std::lock_guard guard(dialogs.lock);
      dialogs.requests.push_back({{"kind", req.matches[1].str()}, {"options", options}});
      if (!dialogs.answers.empty()) {
        answer = dialogs.answers.front();
        dialogs.answers.pop_front();
      }
    }
    answer_json(res, answer);
  });

  server.Post("/.test/dialog-answers", [&](const httplib::Request& req, httplib::Response& res) {
    const Json answers = Json::parse(req.body, nullptr, false);
    if (answers.is_discarded() || !answers.is_array())
      return answer_text(req, res, 400, "a JSON array of answers");
    std::lock_guard guard(dialogs.lock);
    for (const Json& a : answers) dialogs.answers.push_back(a.dump());
    answer_json(res, std::to_string(dialogs.answers.size()));
  });

  server.Get("/.test/dialogs", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard guard(dialogs.lock);
    answer_json(res, dialogs.requests.dump());
  });

  server.Post("/.test/emit", [&](const httplib::Request& req, httplib::Response& res) {
    // Ordered, so a payload's keys go out in the order the test wrote them.
    using Ordered = nlohmann::ordered_json;
    const Ordered body = Ordered::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("event") ||
        !body["event"].is_string()) {
      return answer_text(req, res, 400, "an object with event and payload");
    }
    hub.emit(body["event"].get<std::string>(), body.value("payload", Ordered()).dump());
    answer_json(res, "true");
  });

  server.Get("/.test/opener-log", [&](const httplib::Request&, httplib::Response& res) {
    answer_json(res, opener.entries_json());
  });

  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    auto asset = dravolint::assets::serve_asset(dravolint::assets::packaged_assets(), req.path);
    if (!asset.ok()) return answer_text(req, res, 404, asset.error().text);
    res.set_header("Content-Security-Policy", kCsp);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    send_uncompressed(req, res, std::move(asset->bytes), asset->content_type.c_str());
  });

  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    hub.close_all();
    server.stop();
  });

  std::printf("%s\n", Json{{"url", base_url}, {"token", token}}.dump().c_str());
  std::fflush(stdout);
  server.listen_after_bind();

  hub.close_all();
  if (stopper.joinable()) {
    pthread_kill(stopper.native_handle(), SIGTERM);  // wakes sigwait when the server ended first
    stopper.join();
  }
  app.reset();  // finishes queued commands and waits for started jobs
  return 0;
}
