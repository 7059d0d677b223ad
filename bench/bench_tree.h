// bench/bench_tree.h: the data the engine benchmarks work on, made on the spot: folders
// of drawings with the names CAD offices really use, some compliant, most not.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravolint::bench {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dravolint-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The i-th drawing name: a mix of compliant names, wrong case, wrong separators, missing
// sheet digits and free-form names, with the extensions a drawing folder holds.
inline std::string drawing_name(int i) {
  static const char* const kDisciplines[] = {"A", "S", "M", "E", "C", "P", "L", "G"};
  static const char* const kTitles[] = {"Ground floor plan", "Sections",    "Roof plan",
                                        "Details",           "Site layout", "Elevations"};
  static const char* const kExts[] = {"dwg", "dwg", "dwg", "dxf", "pdf", "DWG"};
  const std::string project = "P" + std::to_string(100 + i % 37);
  const std::string discipline = kDisciplines[i % 8];
  char sheet[8];
  std::snprintf(sheet, sizeof sheet, "%03d", i % 1000);
  const std::string ext = kExts[i % 6];
  switch (i % 5) {
    case 0:
      return project + "-" + discipline + "-" + sheet + "." + ext;
    case 1:
      return project + "_" + discipline + "_" + sheet + " " + kTitles[i % 6] + "." + ext;
    case 2:
      return std::string("p") + std::to_string(100 + i % 37) + "-" + discipline + "-" +
             std::to_string(i % 100) + "." + ext;
    case 3:
      return std::string(kTitles[i % 6]) + " " + sheet + " rev " + std::to_string(i % 9) + "." +
             ext;
    default:
      return project + "-" + discipline + "-" + sheet + "-Rev" + static_cast<char>('A' + i % 6) +
             "." + ext;
  }
}

// Makes `count` empty drawings under `root`, 100 to a folder, in folders three deep:
// root/Project NN/Discipline N/Stage N/.
inline void make_drawing_tree(const std::string& root, int count) {
  for (int i = 0; i < count; ++i) {
    const int folder = i / 100;
    const std::string dir = root + "/Project " + std::to_string(folder / 50) + "/Discipline " +
                            std::to_string((folder / 10) % 5) + "/Stage " +
                            std::to_string(folder % 10);
    if (i % 100 == 0) std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + drawing_name(i));
  }
}

// Wall-clock milliseconds of one call of `work`.
inline double time_ms(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The median wall-clock milliseconds of `runs` calls of `work`.
inline double median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(time_ms(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace dravolint::bench
