#include "audit/scan.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "json/writer.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "rules/compile.h"
#include "text/utf8.h"

namespace dravolint::audit {
namespace {

void send_progress(records::EventSink& events, const char* phase, std::uint64_t done,
                   std::uint64_t total) {
  events.emit("scan:progress",
              records::serialize_scan_progress(records::ScanProgress{phase, done, total}));
}

constexpr std::size_t kChunk = 1000;
// Until this many files are found the names are judged on the calling thread alone, after
// the walk; past it, evaluator threads judge each chunk as soon as the walk has filled it.
constexpr std::size_t kParallelFrom = 8000;
// Key names, quotes, commas and the status of one proposal beside its texts.
constexpr std::size_t kProposalOverhead = 64;
// A generous allowance for a reason: most are far shorter.
constexpr std::size_t kReasonAllowance = 128;

struct Folder {
  std::string path;
  bool is_utf8 = false;
};

// 1000 files found, in walk order, held compactly until they are judged: each file as its
// folder and the end of its name in the chunk's one buffer of names (a name starts where
// the one before it ends).
struct FoundChunk {
  struct File {
    const Folder* folder;
    std::uint32_t name_end;
  };
  std::string names;
  std::vector<File> files;

  std::string_view name(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : files[i - 1].name_end;
    return std::string_view(names).substr(begin, files[i].name_end - begin);
  }
};

// One chunk judged: its proposals as compact JSON objects separated by commas, and its
// counts.
struct ChunkAnswer {
  std::string json;
  std::uint64_t total = 0;
  std::uint64_t compliant = 0;
};

// `folder` + "/" + `name` into `out`, as join_path joins them.
void join_into(std::string& out, std::string_view folder, std::string_view name) {
  out.assign(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
}

void append_proposal(std::string& out, std::string_view old_name, std::string_view new_name,
                     std::string_view path, std::string_view status, std::string_view reason) {
  if (!out.empty()) out += ',';
  out += "{\"old_name\":";
  json::append_escaped(out, old_name);
  out += ",\"new_name\":";
  json::append_escaped(out, new_name);
  out += ",\"path\":";
  json::append_escaped(out, path);
  out += ",\"status\":";
  json::append_escaped(out, status);
  out += ",\"reason\":";
  json::append_escaped(out, reason);
  out += '}';
}

// A guess of the room one chunk's proposals take: more than most chunks need.
std::size_t answer_estimate(const FoundChunk& chunk) {
  std::size_t estimate = 3 * chunk.names.size();
  for (const FoundChunk::File& f : chunk.files) {
    estimate += kProposalOverhead + kReasonAllowance + f.folder->path.size();
  }
  return estimate;
}

// Judges one chunk and writes its proposals into `answer` (whose text is empty, perhaps
// with room kept from an earlier chunk). Runs on any thread: the chunk and the compiled
// standard are only read.
void judge_chunk(const FoundChunk& chunk, const rules::CompiledRuleset& ruleset,
                 ChunkAnswer& answer) {
  answer.json.reserve(answer_estimate(chunk));
  std::string path;  // reused for every path of the chunk
  for (std::size_t i = 0; i < chunk.files.size(); ++i) {
    const std::string_view name = chunk.name(i);
    const Folder& folder = *chunk.files[i].folder;
    rules::Judgement j = rules::judge_entry(name, folder.is_utf8, ruleset);
    switch (j.outcome) {
      case rules::Outcome::skipped:
        break;
      case rules::Outcome::unreadable_name:
        // Shown for review and never renamed: no name can be proposed for bytes we
        // cannot read.
        ++answer.total;
        join_into(path, folder.path, name);
        append_proposal(answer.json, text::lossy_utf8(name), "", text::lossy_utf8(path), "review",
                        kUnprocessableNameReason);
        break;
      case rules::Outcome::judged:
        ++answer.total;
        switch (j.verdict.kind) {
          case rules::NameVerdict::Kind::Compliant:
            ++answer.compliant;
            break;
          case rules::NameVerdict::Kind::Fix:
            join_into(path, folder.path, name);
            append_proposal(answer.json, name, j.verdict.proposed, path, "fix", j.verdict.reason);
            break;
          case rules::NameVerdict::Kind::Review:
            join_into(path, folder.path, name);
            append_proposal(answer.json, name, "", path, "review", j.verdict.reason);
            break;
        }
        break;
    }
  }
}

// Every file the walk finds, in chunks of 1000 in walk order, and their judging.
//
// The walk runs first, on the calling thread. Then evaluator threads (as many as the
// machine has cores; none for a small tree) judge the chunks, each writing its chunk's
// proposals as JSON, at most a few chunks ahead of the calling thread, which takes the
// answers back in walk order and hands their text buffers out again. So the scan touches
// little memory beyond the names it holds and its answer, and frees each chunk's names as
// soon as the chunk is judged.
class Scanner {
 public:
  Scanner(const rules::CompiledRuleset& ruleset, records::EventSink& events)
      : ruleset_(ruleset), events_(events) {}
  ~Scanner() { stop_threads(); }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // One file the walk found. Its folder is kept once, for all its files in a row.
  void add(const platform::WalkEntry& entry) {
    const std::string_view folder = std::string_view(entry.path).substr(0, entry.name_at);
    if (folders_.empty() || folders_.back().path != folder) {
      folders_.push_back(Folder{std::string(folder), text::is_valid_utf8(folder)});
    }
    if (chunks_.empty() || chunks_.back().files.size() == kChunk) {
      chunks_.emplace_back().files.reserve(kChunk);
    }
    FoundChunk& chunk = chunks_.back();
    chunk.names.append(entry.name());
    assert(chunk.names.size() <= UINT32_MAX);  // 1000 names of at most a few KB each
    chunk.files.push_back({&folders_.back(), static_cast<std::uint32_t>(chunk.names.size())});
    ++found_;
    if (found_ % 2000 == 0) send_progress(events_, "discovering", found_, 0);
  }

  std::uint64_t found() const { return found_; }
  // A guess of the answer's size, from the names and folders found: more than it needs.
  std::size_t answer_estimate() const {
    std::size_t estimate = 0;
    for (const FoundChunk& chunk : chunks_) estimate += audit::answer_estimate(chunk);
    return estimate;
  }

  // Judges every chunk and hands each answer to `take(chunk, answer)` on this thread, in
  // walk order. `take` may read `answer.json` only during the call.
  template <typename Take>
  void judge_all(Take&& take) {
    const std::size_t count = chunks_.size();
    if (found_ < kParallelFrom) {
      for (std::size_t k = 0; k < count; ++k) {
        ChunkAnswer answer;
        judge_chunk(chunks_[k], ruleset_, answer);
        release(chunks_[k]);
        take(k, answer);
      }
      return;
    }
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    answers_.resize(count);
    finished_.assign(count, 0);
    // Room for every thread to have a chunk in hand and a few waiting to be taken, so
    // that on a busy machine a thread seldom waits for another.
    window_ = 4 * static_cast<std::size_t>(threads);
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { evaluate(); });
    for (std::size_t k = 0; k < count; ++k) {
      ChunkAnswer answer;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        judged_.wait(lock, [&] { return finished_[k] != 0; });
        answer = std::move(answers_[k]);
      }
      take(k, answer);
      answer.json.clear();  // its room serves a later chunk
      {
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(answer.json));
        taken_ = k + 1;
      }
      room_.notify_one();
    }
    stop_threads();
  }

 private:
  static void release(FoundChunk& chunk) {
    std::string().swap(chunk.names);
    std::vector<FoundChunk::File>().swap(chunk.files);
  }

  void stop_threads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // An evaluator thread: takes the next chunk, no further than the window ahead of the
  // answers already taken, until none are left.
  void evaluate() {
    for (;;) {
      std::size_t k = 0;
      ChunkAnswer answer;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] {
          return stopping_ || next_ >= chunks_.size() || next_ < taken_ + window_;
        });
        if (stopping_ || next_ >= chunks_.size()) return;
        k = next_++;
        if (!spare_.empty()) {
          answer.json = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      judge_chunk(chunks_[k], ruleset_, answer);
      release(chunks_[k]);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[k] = std::move(answer);
        finished_[k] = 1;
      }
      judged_.notify_one();  // only the calling thread waits for answers
    }
  }

  const rules::CompiledRuleset& ruleset_;
  records::EventSink& events_;
  // A deque keeps each folder where it is as more are added: the files point at theirs.
  std::deque<Folder> folders_;
  // Filled by the walk only; afterwards each chunk is judged and released by one thread.
  std::vector<FoundChunk> chunks_;
  std::uint64_t found_ = 0;

  std::mutex mutex_;  // guards what follows
  std::condition_variable judged_;  // an answer is ready (the calling thread waits)
  std::condition_variable room_;    // the window moved on (evaluators wait)
  std::size_t next_ = 0;    // the next chunk an evaluator takes
  std::size_t taken_ = 0;   // the chunks whose answers this thread has taken
  std::size_t window_ = 0;  // how far the evaluators may run ahead of taken_
  bool stopping_ = false;
  std::vector<ChunkAnswer> answers_;
  std::vector<char> finished_;
  std::vector<std::string> spare_;  // text buffers handed back, for later chunks
  std::vector<std::thread> threads_;
};

void append_uint(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, written.ptr);
}

}  // namespace

Result<std::string> scan_to_json(const std::string& root, const rules::CompiledRuleset& ruleset,
                                 records::EventSink& events) {
  if (!platform::is_folder(root)) return Error{"Not a folder: " + root};

  Scanner scanner(ruleset, events);
  const std::uint64_t unreadable =
      platform::walk_tree(root, rules::ignore_filter(ruleset),
                          [&](platform::WalkEntry entry) { scanner.add(entry); });

  const std::uint64_t found = scanner.found();
  send_progress(events, "checking", 0, found);

  // The whole answer goes into one buffer, reserved once for the most it will likely need:
  // pages never written cost no memory. The opening, whose counts are known only at the
  // end, is put in front of the proposals last, within the same reserve.
  std::string head = "{\"root\":";
  json::append_escaped(head, root);
  head += ",\"total\":";
  std::string out;
  out.reserve(head.size() + 128 + scanner.answer_estimate());

  std::uint64_t total = 0;
  std::uint64_t compliant = 0;
  bool any_proposal = false;
  scanner.judge_all([&](std::size_t chunk, const ChunkAnswer& answer) {
    total += answer.total;
    compliant += answer.compliant;
    if (!answer.json.empty()) {
      if (any_proposal) out += ',';
      out += answer.json;
      any_proposal = true;
    }
    // The ordinal of each file judged, announced at each multiple of 1000.
    const std::size_t end = std::min<std::size_t>(found, (chunk + 1) * kChunk);
    for (std::size_t i = chunk * kChunk + 1; i <= end; ++i) {
      if (i % 1000 == 0) send_progress(events, "checking", i, found);
    }
  });

  append_uint(head, total);
  head += ",\"compliant\":";
  append_uint(head, compliant);
  head += ",\"proposals\":[";
  out.insert(0, head);
  out += "],\"unreadable\":";
  append_uint(out, unreadable);
  out += '}';
  send_progress(events, "checking", found, found);
  return out;
}

Result<records::ScanResult> scan_worker(const std::string& root,
                                        const rules::CompiledRuleset& ruleset,
                                        records::EventSink& events) {
  auto json = scan_to_json(root, ruleset, events);
  if (!json.ok()) return json.error();
  return records::from_json_text<records::ScanResult>(json.value());
}

}  // namespace dravolint::audit
