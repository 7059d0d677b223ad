// dravolint-invoke: runs one command of the page from a terminal.
//
//   dravolint-invoke [--events] COMMAND ['JSON-ARGS' | -]
//
// The command goes through the same dispatch as the page's calls, with the same data folder
// as the desktop program. The compact JSON result is printed on stdout (exit 0), or the
// error text on stderr (exit 1). `-` reads the arguments from stdin, for lists longer than a
// command line takes; without arguments the command gets `{}`. With --events every event is
// printed on stderr as one JSON line {"event":NAME,"payload":...}.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/data_paths.h"
#include "app/dispatch.h"
#include "app/settings_store.h"
#include "crash/capture.h"
#include "crash/endpoints.h"
#include "json/text_reader.h"
#include "platform/opener.h"
#include "records/event_sink.h"

namespace {

// The most `-` reads: the largest list a page could send (a few hundred thousand renames with long
// paths) fits well inside it, and an input that never ends is refused rather than held in memory.
constexpr std::size_t kMaxArgsBytes = std::size_t{256} << 20;

// Reads `in` to its end into `out`; false once it holds more than kMaxArgsBytes.
bool read_capped(std::istream& in, std::string& out) {
  out.clear();
  // From a file, the text is read into a buffer of its size: grown as it is read, it would
  // hold its old and its new buffer at once.
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxArgsBytes) {
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::vector<char> chunk(1 << 16);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    out.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (out.size() > kMaxArgsBytes) return false;
  }
  return true;
}

// Whether `text` is one JSON value. Our reader checks it without keeping any of it (a huge
// string is passed over, not gathered); only what it refuses is asked of nlohmann's, which
// takes deeper nesting and a byte-order mark, as the check always has.
bool is_json(const std::string& text) {
  dravolint::json::TextReader reader(text);
  if (reader.skip_value().ok() && reader.finish().ok()) return true;
  return nlohmann::json::accept(text);
}

using dravolint::app::Reply;

constexpr const char* kUsage =
    "usage: dravolint-invoke [--events] COMMAND ['JSON-ARGS' | -]\n"
    "Runs one Dravolint command. The result is printed as JSON on stdout; an error text goes\n"
    "to stderr with exit status 1. '-' reads the JSON arguments from stdin.\n";

// Events arrive from job threads; one lock keeps each line whole.
class StderrEventSink final : public dravolint::records::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    const std::string name = nlohmann::json(std::string(event))
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    std::cerr << "{\"event\":" << name << ",\"payload\":" << payload_json << "}\n" << std::flush;
  }

 private:
  std::mutex mutex_;
};

// Prints a result and its newline on stdout. A scan's answer can be 70 MB: into a pipe it
// goes in 1 MB writes rather than 64 KB ones, so the reader is woken 70 times, not 1,100.
bool print_result(const std::string& body) {
  struct stat st {};
  if (body.size() > (64u << 10) && ::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
    (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);  // if refused, the pipe stays as it was
  }
  // The line feed goes on its own: appended, it could make the answer move to a buffer twice
  // its size.
  for (std::string_view left : {std::string_view(body), std::string_view("\n")}) {
    while (!left.empty()) {
      const ssize_t written = ::write(STDOUT_FILENO, left.data(), left.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        std::cerr << "could not write the result: " << std::strerror(errno) << "\n";
        return false;
      }
      left.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  return true;
}

int run(int argc, char** argv) {
  bool events = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--events") {
      events = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.empty() || positional.size() > 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& command = positional[0];
  std::string args_json = "{}";
  if (positional.size() == 2) {
    args_json = positional[1];
    if (args_json == "-" && !read_capped(std::cin, args_json)) {
      std::cerr << "the arguments are longer than " << (kMaxArgsBytes >> 20) << " MiB\n";
      return 1;
    }
  }
  // A typo in the arguments should say so, not quietly run the command with nothing.
  if (!is_json(args_json)) {
    std::cerr << "the arguments are not valid JSON\n";
    return 1;
  }

  StderrEventSink stderr_sink;
  dravolint::records::NullEventSink no_events;
  auto opener = dravolint::platform::make_system_opener();
  dravolint::crash::CrashEndpoints endpoints;
  endpoints.crash_report_base = std::string(dravolint::crash::crash_report_base());
  endpoints.update_endpoint = std::string(dravolint::crash::kPackagedUpdateEndpoint);
  auto app = dravolint::app::make_app({
      .data_dir = "",
      .events = events ? static_cast<dravolint::records::EventSink*>(&stderr_sink) : &no_events,
      .opener = opener.get(),
      .tray = nullptr,
      .crash_endpoints = endpoints,
  });
  // For a user who opted in, failures are recorded here as in the desktop program, into the
  // same queue (its lock keeps the two from interleaving). Otherwise nothing is installed,
  // so a command that touches no file makes no folder. Only the program uploads at start.
  if (dravolint::app::load_settings(*app).crash_reports_opt_in.value_or(false)) {
    if (auto dir = dravolint::app::default_data_dir(); dir.ok()) {
      dravolint::crash::install_crash_hook(*dir + "/crashes");
      dravolint::crash::set_crash_opt_in(true);
    }
  }

  std::promise<Reply> answered;
  auto reply_future = answered.get_future();
  dravolint::app::dispatch_command(*app, command, std::move(args_json), [&answered](Reply reply) {
    answered.set_value(std::move(reply));
  });
  Reply reply = reply_future.get();
  app.reset();  // every job has finished and every event is out before the answer is printed
  if (!reply.ok) {
    std::cerr << reply.body << "\n";
    return 1;
  }
  return print_result(reply.body) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "internal error: " << e.what() << "\n";
    return 1;
  }
}
