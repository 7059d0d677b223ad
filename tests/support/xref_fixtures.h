// Shared by the reference tests: the committed DXF fixtures, the dwgread stand-in and a
// standard that ignores nothing.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/compile.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace dravolint::testing {

// A committed fixture of tests/unit/xref/fixtures/.
inline std::string fixture_path(const std::string& name) {
  return source_path("tests/unit/xref/fixtures/" + name);
}

inline std::string fixture_bytes(const std::string& name) {
  std::string bytes = read_file(fixture_path(name));
  EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
  return bytes;
}

inline std::string standin_path() {
  return source_path("tests/support/dwgread-standin");
}

// A text DXF host holding one external-reference block (flags 4) per (name, saved path).
inline std::string dxf_host(const std::vector<std::pair<std::string, std::string>>& refs) {
  std::string blocks;
  for (const auto& [name, path] : refs)
    blocks += "0\nBLOCK\n2\n" + name + "\n70\n4\n1\n" + path + "\n0\nENDBLK\n";
  return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nEOF\n";
}

// Sets (or, for nothing, unsets) one environment variable for the life of the guard.
class EnvGuard {
 public:
  EnvGuard(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// No dwgread anywhere: neither DWGREAD nor a PATH folder holding one.
struct NoDwgread {
  dravolint::testing::TempDir empty;
  EnvGuard path{"PATH", empty.path()};
  EnvGuard dwgread{"DWGREAD", std::nullopt};
};

inline rules::CompiledRuleset plain_ruleset(std::vector<std::string> ignore = {}) {
  records::Ruleset ruleset;
  ruleset.name = "test";
  ruleset.separator = "-";
  ruleset.fields = {records::Field{"Name", records::FieldKind::Text{}}};
  ruleset.ignore = std::move(ignore);
  auto compiled = rules::compile_ruleset(ruleset);
  EXPECT_TRUE(compiled.ok()) << compiled.error().text;
  return std::move(compiled.value());
}

}  // namespace dravolint::testing
