#include "xref/dwgread.h"

#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/file_stream.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "xref/hosts.h"

namespace dravolint::xref {
namespace {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool is_executable_file(const std::string& path) {
  return platform::is_file(path) && ::access(path.c_str(), X_OK) == 0;
}

// out.json as a stream of valid UTF-8: each ill-formed sequence becomes U+FFFD, a sequence
// cut by a read boundary is carried over whole. Counts the file's bytes against the cap.
class RepairedText {
 public:
  RepairedText(platform::FileStream& file, std::uint64_t cap) : file_(file), cap_(cap) {}

  // The next byte, or -1 at the end (or after a read failure, see failed()).
  int get() {
    while (pos_ == text_.size()) {
      if (done_ || !refill()) return -1;
    }
    return static_cast<unsigned char>(text_[pos_++]);
  }
  bool failed() const { return failed_; }

 private:
  bool refill() {
    char chunk[65536];
    auto got = file_.read(chunk, sizeof chunk);
    if (!got.ok() || (read_ += *got) > cap_) {
      failed_ = true;
      done_ = true;
      return false;
    }
    pending_.append(chunk, *got);
    std::size_t keep = 0;
    if (*got == 0) {
      done_ = true;
    } else {
      // An unfinished sequence at the end waits for the bytes that complete it.
      for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
        const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
        if ((byte & 0xC0) != 0x80) {
          const std::size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
          if (need > back) keep = back;
          break;
        }
      }
    }
    text_ = text::lossy_utf8(std::string_view(pending_).substr(0, pending_.size() - keep));
    pending_.erase(0, pending_.size() - keep);
    pos_ = 0;
    return true;
  }

  platform::FileStream& file_;
  std::uint64_t cap_;
  std::uint64_t read_ = 0;
  std::string pending_;
  std::string text_;
  std::size_t pos_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

// An input iterator over RepairedText, the form nlohmann's SAX parser reads from.
class RepairedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  RepairedIterator() = default;
  explicit RepairedIterator(RepairedText* source) : source_(source) { advance(); }
  char operator*() const { return static_cast<char>(current_); }
  RepairedIterator& operator++() {
    advance();
    return *this;
  }
  bool operator==(const RepairedIterator& other) const { return at_end() == other.at_end(); }
  bool operator!=(const RepairedIterator& other) const { return !(*this == other); }

 private:
  bool at_end() const { return source_ == nullptr || current_ < 0; }
  void advance() {
    if (source_ != nullptr) current_ = source_->get();
  }
  RepairedText* source_ = nullptr;
  int current_ = -1;
};

// One element of "OBJECTS", as far as we look at it. A member given twice counts as its
// last value, as a JSON object keeps it.
struct BlockHeader {
  bool is_block_header = false;
  bool is_xref = false;
  std::string name;
  std::string xref_pname;
};

// Keeps, of the whole document, only the four members of each element of the top-level
// "OBJECTS" array. Depth 1 is inside the top-level object, 2 inside OBJECTS, 3 inside one
// element.
class BlockHeaderSax : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<BlockHeader> headers;

  bool null() override { return value(Kind::other); }
  bool boolean(bool) override { return value(Kind::other); }
  bool number_integer(number_integer_t v) override {
    return value(v == 1 ? Kind::one : Kind::other);
  }
  bool number_unsigned(number_unsigned_t v) override {
    return value(v == 1 ? Kind::one : Kind::other);
  }
  bool number_float(number_float_t, const string_t&) override { return value(Kind::other); }
  bool string(string_t& s) override { return value(Kind::string, &s); }
  bool binary(binary_t&) override { return value(Kind::other); }
  bool key(string_t& k) override {
    if (depth_ == 1 && top_is_object_) top_key_ = k;
    if (in_element_ && depth_ == 3) element_key_ = k;
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) top_is_object_ = true;
    if (depth_ > 0) value(Kind::other);
    if (in_objects_ && depth_ == 2) {
      in_element_ = true;
      element_ = BlockHeader{};
    }
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    if (in_element_ && depth_ == 2) {
      in_element_ = false;
      headers.push_back(std::move(element_));
    }
    return true;
  }
  bool start_array(std::size_t) override {
    const bool objects = depth_ == 1 && top_is_object_ && top_key_ == "OBJECTS";
    if (depth_ > 0) value(Kind::other);
    if (objects) in_objects_ = true;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    if (in_objects_ && depth_ == 1) in_objects_ = false;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Kind { string, one, other };

  bool value(Kind kind, const std::string* text = nullptr) {
    // A later "OBJECTS" member replaces an earlier one, whatever it holds.
    if (depth_ == 1 && top_is_object_ && top_key_ == "OBJECTS") headers.clear();
    if (!in_element_ || depth_ != 3) return true;
    if (element_key_ == "object") {
      element_.is_block_header = kind == Kind::string && *text == "BLOCK_HEADER";
    } else if (element_key_ == "blkisxref") {
      element_.is_xref = kind == Kind::one;
    } else if (element_key_ == "name") {
      element_.name = kind == Kind::string ? *text : std::string();
    } else if (element_key_ == "xref_pname") {
      element_.xref_pname = kind == Kind::string ? *text : std::string();
    }
    return true;
  }

  int depth_ = 0;
  bool top_is_object_ = false;
  bool in_objects_ = false;
  bool in_element_ = false;
  std::string top_key_;
  std::string element_key_;
  BlockHeader element_;
};

std::string seconds_text(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

DwgreadEnvironment current_dwgread_environment() {
  return {env_value("DWGREAD"), env_value("PATH")};
}

std::optional<std::string> locate_dwgread(const std::optional<std::string>& setting) {
  return locate_dwgread(setting, current_dwgread_environment());
}

std::optional<std::string> locate_dwgread(const std::optional<std::string>& setting,
                                          const DwgreadEnvironment& environment) {
  if (setting && !setting->empty() && platform::is_file(*setting)) return *setting;
  const auto& chosen = environment.dwgread;
  if (chosen && !chosen->empty() && text::is_valid_utf8(*chosen) && platform::is_file(*chosen))
    return *chosen;
  if (!environment.path) return std::nullopt;
  std::string_view rest = *environment.path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const std::string candidate = platform::join_path(folder, "dwgread");
      if (is_executable_file(candidate)) return text::lossy_utf8(candidate);
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Result<std::string> probe_dwgread(const std::string& path, std::chrono::milliseconds limit) {
  if (text::trim_white_space(path).empty()) return Error{"No path given."};
  if (!platform::is_file(path)) return Error{"No file at that path."};
  platform::ProcessSpec spec;
  spec.program = path;
  spec.args = {"--version"};
  spec.capture_output = true;
  spec.time_limit = limit;
  auto ran = platform::run_process(spec);
  if (!ran.ok()) return Error{"Couldn't run it: " + ran.error().text};
  if (ran->timed_out)
    return Error{"Couldn't run it: it gave no answer within " + seconds_text(limit)};
  const std::string joined = text::lossy_utf8(ran->output) + text::lossy_utf8(ran->error_output);
  std::string_view rest = joined;
  for (;;) {
    const std::size_t feed = rest.find('\n');
    const std::string_view line = text::trim_white_space(rest.substr(0, feed));
    if (!line.empty()) return std::string(line);
    if (feed == std::string_view::npos) break;
    rest.remove_prefix(feed + 1);
  }
  if (ran->exit_code == 0) return std::string("LibreDWG dwgread detected.");
  return Error{"That file isn't a working dwgread (LibreDWG) binary."};
}

Result<std::vector<records::XrefEdge>> read_dwg_host(const std::string& program,
                                                     const std::string& host_path,
                                                     std::chrono::milliseconds limit,
                                                     std::uint64_t json_cap) {
  auto folder = platform::make_private_folder("dvl-xref-");
  if (!folder.ok()) return folder.error();
  const std::string out_path = folder->path() + "/out.json";
  platform::ProcessSpec spec;
  spec.program = program;
  // A host named "-x.dwg" must never read as an option: it goes absolute or after "./".
  const std::string host_argument = host_path.starts_with('/') ? host_path : "./" + host_path;
  spec.args = {"-O", "json", "-o", out_path, host_argument};
  spec.time_limit = limit;
  auto ran = platform::run_process(spec);
  if (!ran.ok()) return Error{"couldn't start dwgread: " + ran.error().text};
  if (ran->timed_out) return Error{"dwgread gave no answer within " + seconds_text(limit)};
  if (!ran->exited_cleanly()) return Error{"dwgread failed"};

  // What dwgread left is read only as a regular file of its own (no link), under the cap.
  auto file = platform::open_regular_file(out_path, false);
  if (!file.ok()) return Error{"dwgread wrote no readable output: " + file.error().text};
  if (file->size() == 0) return Error{"dwgread wrote an empty output"};
  if (file->size() > json_cap) return Error{"dwgread's output is too large"};
  RepairedText text(*file, json_cap);
  BlockHeaderSax sax;
  const bool parsed = nlohmann::json::sax_parse(RepairedIterator(&text), RepairedIterator(), &sax,
                                                nlohmann::json::input_format_t::json, true);
  if (!parsed || text.failed()) return Error{"dwgread's output is not JSON"};

  std::vector<records::XrefEdge> edges;
  for (BlockHeader& header : sax.headers) {
    if (!header.is_block_header || !header.is_xref) continue;
    if (!header.name.empty() && header.name.front() == '*') continue;
    if (auto edge =
            make_xref_edge(host_path, std::move(header.name), std::move(header.xref_pname))) {
      edges.push_back(std::move(*edge));
    }
  }
  return edges;
}

}  // namespace dravolint::xref
