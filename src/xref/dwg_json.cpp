/*
 * Checks dwgread's JSON export in one streaming pass and collects the reference block headers
 * without ever building a tree. Scanner pulls bytes from the ByteSource into a fixed buffer
 * through peek, get and refill, and a recursive descent (value, object, array, string, number,
 * literal) hands each child a Role saying where it sits. Only values under the top-level "OBJECTS"
 * array touch the shared element_ record, and each member handler overwrites its own field. When
 * an element object closes with both flags set, its name and path move into kept_. A failure
 * reported by the source is remembered and wins over any syntax message.
 */
#include "xref/dwg_json.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "text/utf8.h"

namespace dravolint::xref {
namespace {

Error not_json(std::string why) {
  return Error{"dwgread's output is not JSON: " + std::move(why)};
}

// What a value stands for in the export, by where it sits.
enum class Role {
  top,              // the whole document
  objects,          // the top-level member "OBJECTS"
  element,          // one element of that array
  field_object,     // an element's "object"
  field_blkisxref,  // an element's "blkisxref"
  field_name,       // an element's "name"
  field_xref_path,  // an element's "xref_pname"
  other,
};

// The longest key that can name a member we look at ("xref_pname", "blkisxref", ...).
constexpr std::size_t kKeyCap = 16;
// 64 << 10 is 65536 bytes, which is how much each refill asks the source for.
constexpr std::size_t kChunk = std::size_t{64} << 10;

class Scanner {
 public:
  // The source is held by reference, so it must outlive the scanner; read_dwg_json_xrefs keeps the
  // scanner a temporary inside the call.
  explicit Scanner(const ByteSource& source) : source_(source), buffer_(kChunk) {}

  Result<std::vector<DwgXrefHeader>> run() {
    // A byte-order mark may lead; a part of one may not.
    if (peek() == 0xEF) {
      // Once the first byte is 0xEF, all three mark bytes must follow, so 0xEF 0xBB '{' is refused
      // rather than scanned as JSON.
      for (unsigned char expected : {0xEF, 0xBB, 0xBF}) {
        if (get() != expected) return fail("a broken byte-order mark");
      }
    }
    Status done = value(Role::top, 0);
    if (!done.ok()) return done.error();
    skip_white_space();
    if (peek() != kEnd) return fail("text after the value");
    // A source failure looks like the end of input to peek. When it strikes right after a complete
    // value, nothing above has reported it, so it is returned here instead of the headers.
    if (!read_error_.empty()) return Error{read_error_};
    return std::move(kept_);
  }

 private:
  // peek gives bytes as 0..255, so -1 can never be mistaken for a byte.
  static constexpr int kEnd = -1;

  int peek() {
    if (pos_ == end_ && !refill()) return kEnd;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  int get() {
    const int c = peek();
    if (c != kEnd) ++pos_;
    return c;
  }
  // Called only when pos_ == end_, so the whole buffer is overwritten and no bytes need carrying
  // over. Both a failed read and a zero-byte read set at_end_ for good, so every later peek gives
  // kEnd.
  bool refill() {
    if (at_end_) return false;
    auto got = source_(buffer_.data(), buffer_.size());
    if (!got.ok()) {
      read_error_ = got.error().text;
      at_end_ = true;
      return false;
    }
    if (*got == 0) {
      at_end_ = true;
      return false;
    }
    pos_ = 0;
    end_ = *got;
    return true;
  }

  // Every syntax error passes through here, so input cut short by a failing source is reported as
  // that failure, not as bad JSON.
  Error fail(const char* why) {
    if (!read_error_.empty()) return Error{read_error_};
    return not_json(why);
  }

  void skip_white_space() {
    for (;;) {
      const int c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  Status value(Role role, std::size_t depth) {
    skip_white_space();
    // With two "OBJECTS" members, only the headers of the second survive. If the second is not an
    // array, kept_ stays empty.
    if (role == Role::objects) kept_.clear();  // a later "OBJECTS" replaces an earlier one
    const int c = peek();
    switch (c) {
      case '{':
        return object(role, depth);
      case '[':
        return array(role, depth);
      case '"':
        return string_value(role);
      case 't':
        return literal("true", role);
      case 'f':
        return literal("false", role);
      case 'n':
        return literal("null", role);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(role);
        return fail("a value was expected");
    }
  }

  // Marks the element's member `role` as holding something that is none of what it needs.
  void other_value(Role role) {
    // Called when a value of the wrong kind starts under a member role. It resets just that field,
    // so a repeated member counts as its last value: "blkisxref":1 followed by "blkisxref":"1"
    // leaves is_xref false.
    switch (role) {
      case Role::field_object:
        element_.is_block_header = false;
        break;
      case Role::field_blkisxref:
        element_.is_xref = false;
        break;
      case Role::field_name:
        element_.name.clear();
        element_.name_too_long = false;
        break;
      case Role::field_xref_path:
        element_.path.clear();
        element_.path_too_long = false;
        break;
      default:
        break;
    }
  }

  Status object(Role role, std::size_t depth) {
    // Objects and arrays share one depth count, which bounds the recursion: the 257th nested
    // opener fails.
    if (++depth > kDwgJsonDepthLimit) return fail("nested too deep");
    get();  // '{'
    other_value(role);
    const bool is_element = role == Role::element;
    // Each element starts from a fresh record, so nothing carries over from the previous one.
    // Objects nested inside an element have role other and leave the record alone.
    if (is_element) element_ = Element{};
    skip_white_space();
    if (peek() == '}') {
      get();
    } else {
      for (;;) {
        skip_white_space();
        if (peek() != '"') return fail("a member name was expected");
        std::string key;
        bool key_too_long = false;
        const bool named = role == Role::top || is_element;
        // A key longer than 16 bytes is only checked, and its value gets Role::other, as does
        // every key outside the top level and the elements.
        Status read = string(named, kKeyCap, key, key_too_long);
        if (!read.ok()) return read;
        skip_white_space();
        if (get() != ':') return fail("':' was expected");
        Role child = Role::other;
        if (named && !key_too_long) child = is_element ? member_role(key) : top_role(key);
        read = value(child, depth);
        if (!read.ok()) return read;
        skip_white_space();
        const int c = get();
        if (c == '}') break;
        if (c != ',') return fail("',' or '}' was expected");
      }
    }
    // This is decided at the closing brace, after all members, so member order does not matter.
    if (is_element && element_.is_block_header && element_.is_xref) {
      if (element_.name_too_long || element_.path_too_long) {
        return fail("a reference block's name or path is longer than the reader keeps");
      }
      // The moved-from strings are not reused: the next element's '{' replaces element_ first.
      kept_.push_back(DwgXrefHeader{std::move(element_.name), std::move(element_.path)});
    }
    return Ok{};
  }

  static Role top_role(std::string_view key) {
    return key == "OBJECTS" ? Role::objects : Role::other;
  }
  static Role member_role(std::string_view key) {
    if (key == "object") return Role::field_object;
    if (key == "blkisxref") return Role::field_blkisxref;
    if (key == "name") return Role::field_name;
    if (key == "xref_pname") return Role::field_xref_path;
    return Role::other;
  }

  Status array(Role role, std::size_t depth) {
    if (++depth > kDwgJsonDepthLimit) return fail("nested too deep");
    get();  // '['
    other_value(role);
    // Only the direct elements of "OBJECTS" become elements; anything deeper is other.
    const Role child = role == Role::objects ? Role::element : Role::other;
    skip_white_space();
    if (peek() == ']') {
      get();
      return Ok{};
    }
    for (;;) {
      Status read = value(child, depth);
      if (!read.ok()) return read;
      skip_white_space();
      const int c = get();
      if (c == ']') return Ok{};
      if (c != ',') return fail("',' or ']' was expected");
    }
  }

  Status string_value(Role role) {
    std::string text;
    bool too_long = false;
    switch (role) {
      case Role::field_object: {
        Status read = string(true, kKeyCap, text, too_long);
        // At most 16 bytes are kept, which is enough to compare against the 12-byte
        // "BLOCK_HEADER"; a longer string is never a match.
        element_.is_block_header = !too_long && text == "BLOCK_HEADER";
        return read;
      }
      case Role::field_name: {
        // The name is read straight into the record, capped at kDwgJsonTextCap; too_long leaves it
        // empty and marked.
        Status read = string(true, kDwgJsonTextCap, element_.name, element_.name_too_long);
        return read;
      }
      case Role::field_xref_path: {
        Status read = string(true, kDwgJsonTextCap, element_.path, element_.path_too_long);
        return read;
      }
      default:
        other_value(role);
        return string(false, 0, text, too_long);
    }
  }

  // One string, its opening quote next. When `keep`, its text goes to `out` (replaced),
  // up to `cap` bytes; past them `too_long` is set and the rest is only checked.
  Status string(bool keep, std::size_t cap, std::string& out, bool& too_long) {
    get();  // '"'
    out.clear();
    too_long = false;
    std::string raw;  // bytes as saved, decoded at each escape and at the end
    // Decodes the pending raw bytes onto out. Once out passes cap, keep turns false, so the rest
    // of the string is only scanned and nothing more is stored.
    auto flush = [&] {
      if (!keep || raw.empty()) return;
      out += text::lossy_utf8(raw);
      raw.clear();
      if (out.size() > cap) {
        keep = false;
        too_long = true;
        out.clear();
      }
    };
    for (;;) {
      // Plain bytes run on until a quote, a backslash or a control character.
      while (pos_ < end_) {
        const auto c = static_cast<unsigned char>(buffer_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (keep) {
          raw.push_back(static_cast<char>(c));
          // Flushing once raw runs a few bytes past cap keeps memory bounded even for a huge
          // string.
          if (raw.size() > cap + 4) flush();
        }
        ++pos_;
      }
      const int c = get();
      if (c == kEnd) return fail("the output ends inside a string");
      if (c == '"') break;
      if (c < 0x20) return fail("a control character inside a string");
      // Reached when the inner loop stopped only because the buffer ran dry. get() refilled it,
      // and the byte it returned is ordinary text.
      if (c != '\\') {
        if (keep) raw.push_back(static_cast<char>(c));
        continue;
      }
      // Pending bytes are decoded first, so text before an escape stays ahead of what the escape
      // adds.
      flush();
      const int e = get();
      char32_t unit = 0;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          unit = static_cast<char32_t>(e);
          break;
        case 'b':
          unit = U'\b';
          break;
        case 'f':
          unit = U'\f';
          break;
        case 'n':
          unit = U'\n';
          break;
        case 'r':
          unit = U'\r';
          break;
        case 't':
          unit = U'\t';
          break;
        case 'u': {
          auto first = hex4();
          if (!first) return fail("a broken \\u escape");
          unit = *first;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a lone low surrogate");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (get() != '\\' || get() != 'u') return fail("a lone high surrogate");
            auto second = hex4();
            if (!second || *second < 0xDC00 || *second > 0xDFFF)
              return fail("a lone high surrogate");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (*second - 0xDC00);
          }
          break;
        }
        default:
          return fail("an unknown escape");
      }
      if (keep) {
        text::append_utf8(out, unit);
        // Text from an escape counts against the cap just as plain bytes do.
        if (out.size() > cap) {
          keep = false;
          too_long = true;
          out.clear();
        }
      }
    }
    flush();
    return Ok{};
  }

  std::optional<char32_t> hex4() {
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = get();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
  }

  // The first letter was only peeked, so the whole word is matched here. A truncated "tru" meets
  // kEnd and fails. Any literal under "blkisxref" clears is_xref, since true is not 1.
  Status literal(std::string_view word, Role role) {
    for (char expected : word) {
      if (get() != static_cast<unsigned char>(expected)) return fail("an unknown word");
    }
    other_value(role);
    return Ok{};
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; only the plain integer 1 is "one".
  Status number(Role role) {
    bool plain = true;
    if (peek() == '-') {
      get();
      plain = false;
    }
    const int first = get();
    if (first < '0' || first > '9') return fail("a broken number");
    // Traces: "1" stays one; "10", "-1", "1.0" and "1e0" each clear it. After a leading '0' no
    // more digits are taken, so "01" stops at the '1' and the caller refuses it.
    bool one = plain && first == '1';
    if (first != '0') {
      while (peek() >= '0' && peek() <= '9') {
        get();
        one = false;
      }
    }
    if (peek() == '.') {
      get();
      one = false;
      if (!digits()) return fail("a broken number");
    }
    if (peek() == 'e' || peek() == 'E') {
      get();
      one = false;
      if (peek() == '+' || peek() == '-') get();
      if (!digits()) return fail("a broken number");
    }
    other_value(role);
    // This runs after other_value has cleared the flag, so only a plain 1 sets it.
    if (role == Role::field_blkisxref) element_.is_xref = one;
    return Ok{};
  }

  // One or more digits.
  bool digits() {
    if (peek() < '0' || peek() > '9') return false;
    while (peek() >= '0' && peek() <= '9') get();
    return true;
  }

  // The one element being read; holding a single record keeps memory flat however many objects the
  // export lists.
  struct Element {
    bool is_block_header = false;
    bool is_xref = false;
    std::string name;
    std::string path;
    bool name_too_long = false;
    bool path_too_long = false;
  };

  const ByteSource& source_;
  std::vector<char> buffer_;
  // pos_..end_ is the unread part of the buffer.
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  std::string read_error_;
  Element element_;
  std::vector<DwgXrefHeader> kept_;
};

}  // namespace

Result<std::vector<DwgXrefHeader>> read_dwg_json_xrefs(const ByteSource& source) {
  return Scanner(source).run();
}

}  // namespace dravolint::xref
