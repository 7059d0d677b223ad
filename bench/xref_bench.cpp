// Reading references: a BLOCKS-heavy DXF of about 50 MB (20,000 blocks, 1,000 of them
// external references) read by our streaming reader, beside ezdxf.readfile (Debian's
// python3-ezdxf, a fresh /usr/bin/python3) and `cat FILE > /dev/null` on the same file,
// warm cache; then build_xref_graph over 1,000 small DXF hosts. Prints figures, never fails.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "bench_tree.h"
#include "platform/process.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "xref/graph.h"
#include "xref/hosts.h"

namespace {

using dravolint::bench::median_ms;
using dravolint::bench::ScratchDir;
using dravolint::bench::time_ms;

// Together with the constants below, this sets the file size: 20,000 blocks, each holding 23 LINE
// entities.
constexpr int kBlocks = 20000;
// A block is a reference when b % 20 == 0, i.e. blocks 0, 20, ..., 19980.
constexpr int kXrefEvery = 20;  // 1,000 of the 20,000 blocks are references
constexpr int kLinesPerBlock = 23;
constexpr int kSmallHosts = 1000;

// A release-12 text DXF: a header, then BLOCKS full of LINE entities, then EOF.
void write_big_dxf(const std::string& path) {
  // Binary mode writes each "\n" as is.
  std::ofstream out(path, std::ios::binary);
  // Group codes here are right-aligned in three columns, unlike the unpadded small hosts.
  out << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n";
  out << "  0\nSECTION\n  2\nBLOCKS\n";
  char line[512];
  for (int b = 0; b < kBlocks; ++b) {
    // References get flag 70 = 4 and a group-1 saved path; other blocks get 0 and no path.
    const bool xref = b % kXrefEvery == 0;
    out << "  0\nBLOCK\n  8\n0\n  2\nB" << b << "\n 70\n"
        << (xref ? 4 : 0) << "\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  3\nB" << b << "\n";
    if (xref) out << "  1\n..\\xrefs\\ref-" << b << ".dwg\n";
    for (int l = 0; l < kLinesPerBlock; ++l) {
      // Layers run A-WALL-0000 to A-WALL-0022 and colours 1 to 23, since l < 23 keeps l % 255 + 1
      // below 24. Coordinates follow from b and l, so every line differs.
      std::snprintf(line, sizeof line,
                    "  0\nLINE\n  8\nA-WALL-%04d\n 62\n%d\n 10\n%.6f\n 20\n%.6f\n 30\n0.0\n "
                    "11\n%.6f\n 21\n%.6f\n 31\n0.0\n",
                    l, l % 255 + 1, b * 1.25 + l, l * 3.5, b * 1.25 + l + 100.0, l * 3.5 + 250.0);
      out << line;
    }
    out << "  0\nENDBLK\n  8\n0\n";
  }
  out << "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n";
}

// Spreads 1,000 hosts over sheets-0 to sheets-19, each with three references. Host h names
// base-(h+r)%200, e.g. host 199 names base-199, base-0 and base-1.
void write_small_hosts(const std::string& root) {
  for (int h = 0; h < kSmallHosts; ++h) {
    const std::string folder = root + "/sheets-" + std::to_string(h % 20);
    std::filesystem::create_directories(folder);
    std::ofstream out(folder + "/A-" + std::to_string(h) + ".dxf", std::ios::binary);
    out << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n";
    for (int r = 0; r < 3; ++r) {
      out << "0\nBLOCK\n2\nX" << r << "\n70\n4\n1\n..\\xrefs\\base-" << (h + r) % 200
          << ".dwg\n0\nENDBLK\n";
    }
    out << "0\nENDSEC\n0\nEOF\n";
    // Only 200 distinct placeholder files result, each rewritten by five hosts.
    std::ofstream(root + "/base-" + std::to_string(h % 200) + ".dwg") << "x";
  }
}

// Runs a program with its output to /dev/null and gives its wall time; -1 when it failed.
double program_ms(const std::string& program, std::vector<std::string> args) {
  // The ten-minute limit bounds a slow or hung run.
  dravolint::platform::ProcessSpec spec;
  spec.program = program;
  spec.args = std::move(args);
  spec.time_limit = std::chrono::minutes(10);
  bool ok = false;
  const double ms = time_ms([&] {
    auto ran = dravolint::platform::run_process(spec);
    ok = ran.ok() && ran->exited_cleanly();
  });
  // Gives -1 when the process could not run or did not exit cleanly. A good run's time includes
  // starting the process.
  return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ScratchDir dir;
  const std::string big = dir.path() + "/blocks-heavy.dxf";
  write_big_dxf(big);
  // MiB, the figure the MB/s rate below divides by.
  const double megabytes = static_cast<double>(std::filesystem::file_size(big)) / (1 << 20);

  (void)program_ms("/bin/cat", {big});  // warm the cache
  std::size_t edges = 0;
  // edges stays 0 if the read fails.
  const double ours = median_ms(5, [&] {
    auto read = dravolint::xref::read_dxf_host(big);
    edges = read.ok() ? read->size() : 0;
  });
  std::vector<double> cats;
  for (int i = 0; i < 5; ++i)
    cats.push_back(program_ms("/bin/sh", {"-c", "cat \"$0\" > /dev/null", big}));
  std::sort(cats.begin(), cats.end());
  // Index 2 of five sorted times is the median.
  const double cat = cats[2];
  // Run once, not as a median. A -1 result selects the "not run" line below.
  const double ezdxf =
      program_ms("/usr/bin/python3", {"-c", "import sys, ezdxf; ezdxf.readfile(sys.argv[1])", big});

  std::printf("DXF of %.1f MB, %d blocks, %zu references found\n", megabytes, kBlocks, edges);
  std::printf("read_dxf_host (in-process): %.1f ms (%.0f MB/s)\n", ours,
              megabytes / (ours / 1000.0));
  std::printf("cat FILE > /dev/null (fresh process): %.1f ms\n", cat);
  if (ezdxf < 0) {
    std::printf("ezdxf.readfile: not run (/usr/bin/python3 with python3-ezdxf is missing)\n");
  } else {
    std::printf("ezdxf.readfile (fresh /usr/bin/python3): %.1f ms\n", ezdxf);
    std::printf("ratio ezdxf/ours: %.0fx (aim >= 50x)\n", ezdxf / ours);
  }
  std::printf("ratio ours/cat: %.2f (aim <= 2)\n", ours / cat);

  // A separate scratch directory, so the big DXF is not among the hosts.
  ScratchDir hosts;
  write_small_hosts(hosts.path());
  auto compiled = dravolint::rules::compile_ruleset(dravolint::rules::builtin_presets().at(0));
  // Exits with 0 even here, so the program never fails.
  if (!compiled.ok()) return 0;
  std::size_t references = 0;
  const double graph = median_ms(5, [&] {
    auto result = dravolint::xref::build_xref_graph(hosts.path(), *compiled, std::nullopt);
    // references stays 0 when the graph cannot be built.
    references = result.ok() ? result->references.size() : 0;
  });
  std::printf("build_xref_graph over %d DXF hosts (in-process): %.1f ms, %zu referenced files\n",
              kSmallHosts, graph, references);
  benchmark::Shutdown();
  return 0;
}
