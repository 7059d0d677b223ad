// xref/hosts.h: reading the external references that the drawings of a folder declare.
//
// Host drawings are the walked files whose extension is exactly "dxf" or "dwg" (any ASCII
// case). DXF hosts are read by our own reader (xref/dxf_reader.h); DWG hosts only through
// the user's own dwgread (xref/dwgread.h), one at a time. Nothing here writes to a drawing
// or to the folder, and no single drawing can end a scan: each failure is a count.
//   auto scan = xref::scan_xref_hosts("/data/job-42", compiled, settings.dwgread_path);
//   for (const records::XrefEdge& edge : scan.edges) { ... }
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stream.h"
#include "platform/link_move.h"
#include "records/xref.h"
#include "result.h"
#include "rules/compiled_ruleset.h"
#include "xref/dxf_reader.h"

namespace dravolint::xref {

struct HostScan {
  std::vector<records::XrefEdge> edges;  // DXF hosts' edges, then DWG hosts', in host order
  std::uint64_t hosts_scanned = 0;
  std::uint64_t hosts_unreadable = 0;
  std::uint64_t dwg_hosts_skipped = 0;  // DWG hosts when no dwgread was found, else 0
  bool dwgread_available = false;       // a program was found, whatever its runs gave
  // The first kUnreadableHostsListed unreadable hosts, in host order, each with its reason.
  std::vector<records::XrefUnreadableHost> unreadable;
};

// The most unreadable hosts named in an answer; the count goes on past them.
inline constexpr std::size_t kUnreadableHostsListed = 500;

// How long one dwgread conversion may run: past 29 whole seconds it is killed.
inline constexpr std::chrono::milliseconds kDwgConversionLimit{30000};

// Reads every host drawing under `root` (walked with `ruleset`'s ignore patterns). DXF
// hosts first, then DWG hosts, each list in path order compared component by component.
// `dwgread_setting` is the saved dwgread_path, handed to locate_dwgread after the DXF hosts.
// `links`, when given, notes every link the walk meets, for a caller that judges moves.
HostScan scan_xref_hosts(const std::string& root, const rules::CompiledRuleset& ruleset,
                         const std::optional<std::string>& dwgread_setting,
                         std::chrono::milliseconds dwg_limit = kDwgConversionLimit,
                         platform::LinksInTree* links = nullptr);

// `path` when it names a DXF (or DWG) host by its extension, else nothing.
std::optional<std::string> next_dxf_host(std::string_view path);
std::optional<std::string> next_dwg_host(std::string_view path);

// The most of one DXF drawing that is read.
inline constexpr std::uint64_t kDxfHostCap = std::uint64_t{2} << 30;

// The references of one DXF drawing, or why it is unreadable. Only a regular file is read
// (a FIFO or device named x.dxf is refused at once) and it is streamed, never loaded whole.
// The drawing is read as it was when opened: at most the size it had then, and at most
// `cap` bytes. A file that another program is still writing is never followed; what it held
// at the open is read, and is unreadable when its BLOCKS section did not end by then.
Result<std::vector<records::XrefEdge>> read_dxf_host(const std::string& host_path,
                                                     std::uint64_t cap = kDxfHostCap);

// The bytes of `file` as it was when opened: at most the size it had then and at most `cap`
// bytes, whatever another program appends later. `file` must outlive the source.
ByteSource capped_source(platform::FileStream& file, std::uint64_t cap);

// The edge for one external-reference block of `host_path`, or nothing when the reference
// names no file: a saved path ending in a separator, or no saved path and no block name.
std::optional<records::XrefEdge> make_xref_edge(const std::string& host_path, std::string block,
                                                std::string saved_path);

// What the references of one host may take in an answer: the texts the drawing gave (block
// names, saved paths and the names taken from them), as the answer writes them, at most this
// many times the bytes the host was read from (the drawing, or dwgread's export). Every
// answer writes them at least once, the graph twice; a host past this is unreadable, as one
// with an over-long text is, so that what a scan holds and answers stays a small multiple of
// what it read.
inline constexpr std::uint64_t kHostAnswerFactor = 2;

// Refuses the edges of a host read from `source_bytes` bytes when their texts take more
// than kHostAnswerFactor times that in an answer.
Status check_answer_share(const std::vector<records::XrefEdge>& edges, std::uint64_t source_bytes);

// True when `a` sorts before `b` comparing path components, each by its bytes ("a/b"
// before "a-b", a component before a longer one it begins).
bool path_component_less(std::string_view a, std::string_view b);

}  // namespace dravolint::xref
