#include "audit/scan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/path_text.h"
#include "platform/walk.h"
#include "rules/compile.h"
#include "platform/fs.h"
#include "rules/judge.h"
#include "text/utf8.h"

namespace dravolint::audit {
namespace {

constexpr unsigned kMaxThreads = 4;

void send_progress(records::EventSink& events, const char* phase, std::uint64_t done,
                   std::uint64_t total) {
  events.emit("scan:progress",
              records::serialize_scan_progress(records::ScanProgress{phase, done, total}));
}

using rules::judge;
using rules::Judgement;
using rules::Outcome;

constexpr std::size_t kChunk = 1000;
// Below this many files the names are judged on the calling thread alone.
constexpr std::size_t kParallelFrom = 8000;

// Judges the files on a few threads, a chunk of 1000 at a time. The compiled standard is
// immutable and each slot of `judged` is written by one thread only. `announce_chunk` runs
// on this thread, chunk after chunk in walk order, as each chunk is finished, so the
// progress events keep their order and their counts.
void judge_in_parallel(const std::vector<std::string>& files, const rules::CompiledRuleset& ruleset,
                       std::vector<Judgement>& judged, std::size_t chunks,
                       const std::function<void(std::size_t)>& announce_chunk) {
  const unsigned threads = std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
  std::atomic<std::size_t> next{0};
  std::vector<char> finished(chunks, 0);
  std::mutex mutex;
  std::condition_variable changed;
  auto work = [&] {
    for (;;) {
      const std::size_t chunk = next.fetch_add(1);
      if (chunk >= chunks) return;
      const std::size_t end = std::min(files.size(), (chunk + 1) * kChunk);
      for (std::size_t i = chunk * kChunk; i < end; ++i) judged[i] = judge(files[i], ruleset);
      {
        std::lock_guard<std::mutex> lock(mutex);
        finished[chunk] = 1;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return finished[chunk] != 0; });
    }
    announce_chunk(chunk);
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace

Result<records::ScanResult> scan_worker(const std::string& root,
                                        const rules::CompiledRuleset& ruleset,
                                        records::EventSink& events) {
  if (!platform::is_folder(root)) return Error{"Not a folder: " + root};

  records::ScanResult result;
  result.root = root;

  std::vector<std::string> files;
  result.unreadable = platform::walk_tree(root, rules::ignore_filter(ruleset), [&](platform::WalkEntry entry) {
    files.push_back(std::move(entry.path));
    if (files.size() % 2000 == 0) send_progress(events, "discovering", files.size(), 0);
  });

  const std::uint64_t found = files.size();
  send_progress(events, "checking", 0, found);
  std::vector<Judgement> judged(files.size());
  const std::size_t chunks = (files.size() + kChunk - 1) / kChunk;
  // The ordinal of the file about to be judged, announced at each multiple of 1000.
  auto announce_chunk = [&](std::size_t chunk) {
    const std::size_t end = std::min(files.size(), (chunk + 1) * kChunk);
    for (std::size_t i = chunk * kChunk + 1; i <= end; ++i) {
      if (i % 1000 == 0) send_progress(events, "checking", i, found);
    }
  };
  if (files.size() < kParallelFrom) {
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
      const std::size_t end = std::min(files.size(), (chunk + 1) * kChunk);
      for (std::size_t i = chunk * kChunk; i < end; ++i) {
        if ((i + 1) % 1000 == 0) send_progress(events, "checking", i + 1, found);
        judged[i] = judge(files[i], ruleset);
      }
    }
  } else {
    judge_in_parallel(files, ruleset, judged, chunks, announce_chunk);
  }

  for (std::size_t i = 0; i < files.size(); ++i) {
    Judgement& j = judged[i];
    const std::string& path = files[i];
    switch (j.outcome) {
      case Outcome::skipped:
        break;
      case Outcome::unreadable_name:
        // Shown for review and never renamed: no name can be proposed for bytes we
        // cannot read.
        ++result.total;
        result.proposals.push_back(records::RenameProposal{text::lossy_utf8(platform::last_component(path)), "",
                                                           text::lossy_utf8(path), "review",
                                                           kUnprocessableNameReason});
        break;
      case Outcome::judged:
        ++result.total;
        switch (j.verdict.kind) {
          case rules::NameVerdict::Kind::Compliant:
            ++result.compliant;
            break;
          case rules::NameVerdict::Kind::Fix:
            result.proposals.push_back(records::RenameProposal{std::string(platform::last_component(path)),
                                                               std::move(j.verdict.proposed), path,
                                                               "fix", std::move(j.verdict.reason)});
            break;
          case rules::NameVerdict::Kind::Review:
            result.proposals.push_back(records::RenameProposal{std::string(platform::last_component(path)),
                                                               "", path, "review",
                                                               std::move(j.verdict.reason)});
            break;
        }
        break;
    }
  }
  send_progress(events, "checking", found, found);
  return result;
}

}  // namespace dravolint::audit
