#include "xref/dxf_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/path_text.h"
#include "text/utf8.h"

namespace dravolint::xref {
namespace {

constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};
constexpr std::string_view kDxbSentinel{"AutoCAD DXB 1.0\r\n\x1a\0", 19};
constexpr std::string_view kBom{"\xEF\xBB\xBF", 3};

Error refused(std::string text) {
  return Error{"not a readable DXF drawing: " + std::move(text)};
}

// The next line feed in [p, end), or nullptr. DXF lines are mostly a few bytes long, where a
// plain loop beats the call into memchr.
const char* find_line_feed(const char* p, const char* end) {
  for (int i = 0; i < 16; ++i, ++p) {
    if (p == end) return nullptr;
    if (*p == '\n') return p;
  }
  return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
}

// The bytes of a source through one buffer. A view it hands out stays valid until the next
// call; nothing is read ahead beyond one buffer.
class Input {
 public:
  explicit Input(const ByteSource& source) : source_(source) {}

  // Makes at least `n` bytes (n <= the buffer) available unless the source ends first;
  // returns how many are available.
  Result<std::size_t> want(std::size_t n) {
    while (end_ - pos_ < n && !at_end_) {
      auto more = fill();
      if (!more.ok()) return more.error();
    }
    return end_ - pos_;
  }
  std::string_view peek(std::size_t n) const {
    return {buffer_.get() + pos_, std::min(n, end_ - pos_)};
  }
  void skip(std::size_t n) { pos_ += std::min(n, end_ - pos_); }

  // The bytes up to the next `stop` byte, which is consumed too. `found` is false when the
  // source ended first; the view then holds what was left.
  struct Piece {
    std::string_view bytes;
    bool found = false;
  };
  Result<Piece> until(char stop) {
    std::size_t scanned = 0;
    for (;;) {
      const char* begin = buffer_.get() + pos_;
      const void* hit = std::memchr(begin + scanned, stop, end_ - pos_ - scanned);
      if (hit != nullptr) {
        const std::size_t length = static_cast<const char*>(hit) - begin;
        pos_ += length + 1;
        return Piece{{begin, length}, true};
      }
      scanned = end_ - pos_;
      if (at_end_) {
        pos_ = end_;
        return Piece{{begin, scanned}, false};
      }
      if (scanned >= kDxfLineCap) return refused("a line is longer than the reader accepts");
      auto more = fill();
      if (!more.ok()) return more.error();
    }
  }

  // Exactly `n` bytes, or nothing when the source ends first.
  Result<std::optional<std::string_view>> take(std::size_t n) {
    auto have = want(n);
    if (!have.ok()) return have.error();
    if (*have < n) return std::optional<std::string_view>{};
    std::string_view bytes{buffer_.get() + pos_, n};
    pos_ += n;
    return std::optional<std::string_view>{bytes};
  }

  bool exhausted() const { return at_end_ && pos_ == end_; }

  // Passes over whole text groups whose code is a plain number other than 0, and stops
  // before anything else: a code 0, an odd code line, a line the buffer cannot hold, the end
  // of the input. The ordinary reading then takes over, so this changes only the speed.
  // Most of a drawing is entities between the few groups we read.
  Status skip_text_groups_but_zero() {
    for (;;) {
      const char* begin = buffer_.get() + pos_;
      const char* end = buffer_.get() + end_;
      const char* code_end = find_line_feed(begin, end);
      const char* value_end = code_end == nullptr ? nullptr : find_line_feed(code_end + 1, end);
      if (value_end == nullptr) {
        if (at_end_ || (pos_ == 0 && end_ == kDxfLineCap)) return Ok{};
        auto more = fill();
        if (!more.ok()) return more.error();
        continue;
      }
      const char* c = begin;
      while (c < code_end && *c == ' ') ++c;
      const char* digits = c;
      int code = 0;
      while (c < code_end && *c >= '0' && *c <= '9' && c - digits < 5)
        code = code * 10 + (*c++ - '0');
      if (c == digits) return Ok{};
      while (c < code_end && (*c == ' ' || *c == '\r')) ++c;
      if (c != code_end || code == 0) return Ok{};
      pos_ = static_cast<std::size_t>(value_end + 1 - buffer_.get());
    }
  }

 private:
  // Moves what is left to the front and reads once more into the free space.
  Result<bool> fill() {
    if (pos_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    if (end_ == kDxfLineCap) return true;
    auto got = source_(buffer_.get() + end_, kDxfLineCap - end_);
    if (!got.ok()) return got.error();
    if (*got == 0) at_end_ = true;
    end_ += *got;
    return true;
  }

  const ByteSource& source_;
  // Left uncleared: only bytes the source has filled are ever looked at, and a drawing of a
  // few kilobytes should not pay for clearing the whole buffer.
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kDxfLineCap);
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
};

// One group: its code and its value. `text` holds string values (text DXF: every value);
// `number` holds the integer of a binary integer value.
struct Group {
  int code = 0;
  std::string_view text;
  std::int64_t number = 0;
  bool is_number = false;
};

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::optional<std::int64_t> parse_integer(std::string_view s) {
  s = trim_blanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

enum class Kind { string, float64, int16, int32, int64, boolean, chunk, unknown };

// The type of a binary value, by the range its group code lies in.
Kind kind_of(int code) {
  if (code < 0) return Kind::unknown;
  if (code <= 9) return Kind::string;
  if (code <= 59) return Kind::float64;
  if (code <= 79) return Kind::int16;
  if (code <= 89) return Kind::unknown;
  if (code <= 99) return Kind::int32;
  if (code <= 109) return Kind::string;
  if (code <= 149) return Kind::float64;
  if (code <= 159) return Kind::unknown;
  if (code <= 169) return Kind::int64;
  if (code <= 179) return Kind::int16;
  if (code <= 209) return Kind::unknown;
  if (code <= 239) return Kind::float64;
  if (code <= 269) return Kind::unknown;
  if (code <= 289) return Kind::int16;
  if (code <= 299) return Kind::boolean;
  if (code <= 309) return Kind::string;
  if (code <= 319) return Kind::chunk;
  if (code <= 369) return Kind::string;
  if (code <= 389) return Kind::int16;
  if (code <= 399) return Kind::string;
  if (code <= 409) return Kind::int16;
  if (code <= 419) return Kind::string;
  if (code <= 429) return Kind::int32;
  if (code <= 439) return Kind::string;
  if (code <= 459) return Kind::int32;
  if (code <= 469) return Kind::float64;
  if (code <= 481) return Kind::string;
  if (code == 999) return Kind::string;
  if (code <= 999) return Kind::unknown;
  if (code <= 1003) return Kind::string;
  if (code == 1004) return Kind::chunk;
  if (code <= 1009) return Kind::string;
  if (code <= 1059) return Kind::float64;
  if (code <= 1070) return Kind::int16;
  if (code == 1071) return Kind::int32;
  return Kind::unknown;
}

std::int64_t little_endian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  const unsigned bits = static_cast<unsigned>(bytes.size()) * 8;
  if (bits < 64 && (value >> (bits - 1)) != 0) value |= ~std::uint64_t{0} << bits;  // sign-extend
  return static_cast<std::int64_t>(value);
}

enum class Form { text, binary_short_codes, binary_long_codes };

// Hands out the groups of a drawing one at a time. `next` gives nothing at the clean end of
// the input (no partial group), and refuses a group the input stops inside.
class GroupReader {
 public:
  GroupReader(Input& input, Form form) : input_(input), form_(form) {}

  Result<std::optional<Group>> next() { return form_ == Form::text ? next_text() : next_binary(); }

  // Only a speed-up: passes over groups that cannot be a code 0 where that is quick to tell.
  Status skip_to_likely_zero() {
    return form_ == Form::text ? input_.skip_text_groups_but_zero() : Status(Ok{});
  }

 private:
  Result<std::optional<Group>> next_text() {
    auto code_line = input_.until('\n');
    if (!code_line.ok()) return code_line.error();
    if (!code_line->found && code_line->bytes.empty()) return std::optional<Group>{};
    const auto code = parse_integer(code_line->bytes);
    if (!code || *code < 0 || *code > 9999) return refused("a group code is not a number");
    auto value_line = input_.until('\n');
    if (!value_line.ok()) return value_line.error();
    // A last line without its line feed is whole; a missing value line is not.
    if (!value_line->found && value_line->bytes.empty() && input_.exhausted()) {
      return refused("the file ends inside a group");
    }
    std::string_view value = value_line->bytes;
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    return std::optional<Group>{Group{static_cast<int>(*code), value, 0, false}};
  }

  Result<std::optional<Group>> next_binary() {
    Group group;
    // Every view from the input dies at its next read: copy what is needed first.
    auto have = input_.want(1);
    if (!have.ok()) return have.error();
    if (*have == 0) return std::optional<Group>{};
    const bool short_code = form_ == Form::binary_short_codes;
    auto code = take_exact(short_code ? 1 : 2);
    if (!code.ok()) return code.error();
    if (short_code && static_cast<unsigned char>((*code)[0]) != 255) {
      group.code = static_cast<unsigned char>((*code)[0]);
    } else {
      if (short_code) {
        code = take_exact(2);
        if (!code.ok()) return code.error();
      }
      group.code = static_cast<int>(static_cast<std::uint16_t>(little_endian(*code)));
    }
    const Kind kind = kind_of(group.code);
    switch (kind) {
      case Kind::string: {
        auto piece = input_.until('\0');
        if (!piece.ok()) return piece.error();
        if (!piece->found) return refused("the file ends inside a group");
        group.text = piece->bytes;
        break;
      }
      case Kind::chunk: {
        auto length = take_exact(1);
        if (!length.ok()) return length.error();
        auto bytes = take_exact(static_cast<unsigned char>((*length)[0]));
        if (!bytes.ok()) return bytes.error();
        break;
      }
      case Kind::float64:
      case Kind::int64: {
        auto bytes = take_exact(8);
        if (!bytes.ok()) return bytes.error();
        if (kind == Kind::int64) set_number(group, *bytes);
        break;
      }
      case Kind::int32:
      case Kind::int16:
      case Kind::boolean: {
        const std::size_t width = kind == Kind::int32 ? 4 : kind == Kind::int16 ? 2 : 1;
        auto bytes = take_exact(width);
        if (!bytes.ok()) return bytes.error();
        set_number(group, *bytes);
        break;
      }
      case Kind::unknown:
        return refused("unknown binary group code " + std::to_string(group.code));
    }
    return std::optional<Group>{group};
  }

  static void set_number(Group& group, std::string_view bytes) {
    group.number = little_endian(bytes);
    group.is_number = true;
  }

  Result<std::string_view> take_exact(std::size_t n) {
    auto bytes = input_.take(n);
    if (!bytes.ok()) return bytes.error();
    if (!*bytes) return refused("the file ends inside a group");
    return **bytes;
  }

  Input& input_;
  Form form_;
};

bool is_keyword(const Group& group, int code, std::string_view word) {
  return group.code == code && trim_blanks(group.text) == word;
}

// Whether an $ACADVER value names AC1021 (R2007) or later, whose strings are UTF-8.
bool names_utf8_release(std::string_view version) {
  version = trim_blanks(version);
  if (version.size() < 3 || (version.substr(0, 2) != "AC" && version.substr(0, 2) != "ac"))
    return false;
  const auto number = parse_integer(version.substr(2));
  return number && *number >= 1021;
}

// The reader's walk over the groups: which section it is in and which block it is taking.
class BlockCollector {
 public:
  explicit BlockCollector(GroupReader& groups) : groups_(groups) {}

  Result<std::vector<DxfBlock>> run() {
    for (;;) {
      auto group = next_significant();
      if (!group.ok()) return group.error();
      if (!*group) return refused("the file ends before its EOF marker");
      if (is_keyword(**group, 0, "EOF")) return std::move(blocks_);
      if (!is_keyword(**group, 0, "SECTION"))
        return refused("a group stands outside every section");
      auto name = next_significant();
      if (!name.ok()) return name.error();
      if (!*name) return refused("the file ends inside a section");
      if ((*name)->code != 2) return refused("a section has no name");
      const std::string section{trim_blanks((*name)->text)};
      Status done = Ok{};
      if (section == "BLOCKS") {
        done = read_blocks();
        if (!done.ok()) return done.error();
        return std::move(blocks_);  // nothing after BLOCKS matters
      }
      done = section == "HEADER" ? read_header() : skip_section();
      if (!done.ok()) return done.error();
    }
  }

 private:
  // The next group that is not a comment (999).
  Result<std::optional<Group>> next_significant() {
    for (;;) {
      auto group = groups_.next();
      if (!group.ok() || !*group || (*group)->code != 999) return group;
    }
  }

  Result<Group> next_in_section() {
    auto group = next_significant();
    if (!group.ok()) return group.error();
    if (!*group) return refused("the file ends inside a section");
    return **group;
  }

  Status skip_section() {
    for (;;) {
      Status skipped = groups_.skip_to_likely_zero();
      if (!skipped.ok()) return skipped;
      auto group = next_in_section();
      if (!group.ok()) return group.error();
      if (is_keyword(*group, 0, "ENDSEC")) return Ok{};
    }
  }

  Status read_header() {
    bool version_next = false;
    for (;;) {
      auto group = next_in_section();
      if (!group.ok()) return group.error();
      if (is_keyword(*group, 0, "ENDSEC")) return Ok{};
      if (version_next && group->code == 1) utf8_ = names_utf8_release(group->text);
      version_next = is_keyword(*group, 9, "$ACADVER");
    }
  }

  Status read_blocks() {
    std::optional<Group> pending;
    for (;;) {
      Group group;
      if (pending) {
        group = *pending;
        pending.reset();
      } else {
        Status skipped = groups_.skip_to_likely_zero();
        if (!skipped.ok()) return skipped;
        auto next = next_in_section();
        if (!next.ok()) return next.error();
        group = *next;
      }
      if (is_keyword(group, 0, "ENDSEC")) return Ok{};
      if (!is_keyword(group, 0, "BLOCK")) continue;
      // The block's own groups run to its next code 0; an ATTDEF, an entity or ENDBLK
      // begins there, and its code 1 is no saved path.
      DxfBlock block;
      bool have_name = false;
      bool have_flags = false;
      bool have_path = false;
      bool too_long = false;  // a name or saved path past kXrefTextCap, dropped
      const auto keep = [&](std::string_view raw, std::string& out) {
        out = decode_dxf_string(raw, utf8_);
        if (out.size() <= kXrefTextCap) return;
        too_long = true;
        out = std::string();
      };
      for (;;) {
        auto inner = next_in_section();
        if (!inner.ok()) return inner.error();
        if (inner->code == 0) {
          pending = *inner;
          break;
        }
        if (inner->code == 2 && !have_name) {
          keep(inner->text, block.name);
          have_name = true;
        } else if (inner->code == 70 && !have_flags) {
          auto flags = inner->is_number ? std::optional<std::int64_t>{inner->number}
                                        : parse_integer(inner->text);
          if (!flags) return refused("a block's flags are not a number");
          block.flags = static_cast<std::int32_t>(*flags);
          have_flags = true;
        } else if (inner->code == 1 && !have_path) {
          keep(inner->text, block.xref_path);
          have_path = true;
        }
      }
      if ((block.flags & 4) == 0) continue;
      // Cut, a saved path would name another file: the drawing is refused instead.
      if (too_long) return refused("a reference's name or saved path is longer than kept");
      blocks_.push_back(std::move(block));
    }
  }

  GroupReader& groups_;
  std::vector<DxfBlock> blocks_;
  bool utf8_ = false;
};

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined map to the C1 controls
// of the same value, as Windows itself decodes them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string decode_dxf_string(std::string_view raw, bool utf8) {
  if (utf8) return text::lossy_utf8(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == '\\' && i + 6 < raw.size() && (raw[i + 1] == 'U' || raw[i + 1] == 'u') &&
        raw[i + 2] == '+') {
      int value = 0;
      bool hex = true;
      for (std::size_t k = 3; k < 7; ++k) {
        const int digit = hex_value(raw[i + k]);
        if (digit < 0) hex = false;
        value = value * 16 + digit;
      }
      if (hex) {
        const bool scalar = value < 0xD800 || value > 0xDFFF;
        text::append_utf8(out, scalar ? static_cast<char32_t>(value) : U'\uFFFD');
        i += 6;
        continue;
      }
    }
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
    } else if (byte < 0xA0) {
      text::append_utf8(out, kCp1252High[byte - 0x80]);
    } else {
      text::append_utf8(out, byte);
    }
  }
  return out;
}

Result<std::vector<DxfBlock>> read_dxf_xref_blocks(const ByteSource& source) {
  Input input(source);
  auto head = input.want(kBinarySentinel.size());
  if (!head.ok()) return head.error();
  const std::string_view start = input.peek(kBinarySentinel.size());
  if (start == kBinarySentinel) {
    input.skip(kBinarySentinel.size());
    // The first group is always code 0 "SECTION": one zero byte before the S in the
    // short-code form of R12 and before, two in the form of R13 and later.
    auto probe = input.want(3);
    if (!probe.ok()) return probe.error();
    const std::string_view first = input.peek(3);
    if (first.size() < 3) return refused("the file ends inside a group");
    const Form form = first[1] == '\0' ? Form::binary_long_codes : Form::binary_short_codes;
    GroupReader groups(input, form);
    return BlockCollector(groups).run();
  }
  if (start.substr(0, kDxbSentinel.size()) == kDxbSentinel) {
    return std::vector<DxfBlock>{};  // geometry only: no block definitions to hold a reference
  }
  if (start.substr(0, kBom.size()) == kBom) input.skip(kBom.size());
  GroupReader groups(input, Form::text);
  return BlockCollector(groups).run();
}

Result<std::vector<DxfBlock>> read_dxf_xref_blocks(std::string_view bytes) {
  std::size_t offset = 0;
  const ByteSource source = [&](char* buffer, std::size_t size) -> Result<std::size_t> {
    const std::size_t n = std::min(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    offset += n;
    return n;
  };
  return read_dxf_xref_blocks(source);
}

}  // namespace dravolint::xref
