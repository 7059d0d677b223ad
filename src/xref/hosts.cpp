/*
 * Finds the DXF and DWG drawings under a folder and reads the external references of each into
 * edges. scan_xref_hosts walks the tree once, sorts both host lists with path_component_less,
 * reads every DXF host with read_dxf_host, and reads DWG hosts through dwgread only when
 * locate_dwgread finds it. read_dxf_host streams at most `cap` bytes through capped_source into
 * the DXF reader and turns each block into an edge with make_xref_edge. It then refuses the host
 * through check_answer_share when the edges' escaped text outgrows its share of those bytes. A
 * failed host is counted and listed and does not stop the scan.
 */
#include "xref/hosts.h"

#include <algorithm>

#include "json/writer.h"
#include "platform/file_stream.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "xref/dwgread.h"
#include "xref/dxf_reader.h"

namespace dravolint::xref {
namespace {

// Case is ignored in ASCII only, so "A.DXF" and "a.Dxf" both count as DXF hosts.
bool has_host_extension(std::string_view path, std::string_view lower) {
  const std::string_view ext = platform::extension_of(path);
  return text::ascii_iequals(ext, lower);
}

std::string host_name_of(std::string_view path) {
  const std::string_view name = platform::last_component(path);
  // A host whose last component is empty or not valid UTF-8 is named "?" in its edges.
  if (name.empty() || !text::is_valid_utf8(name)) return "?";
  return std::string(name);
}

}  // namespace

std::optional<std::string> next_dxf_host(std::string_view path) {
  if (!has_host_extension(path, "dxf")) return std::nullopt;
  return std::string(path);
}

std::optional<std::string> next_dwg_host(std::string_view path) {
  if (!has_host_extension(path, "dwg")) return std::nullopt;
  return std::string(path);
}

bool path_component_less(std::string_view a, std::string_view b) {
  // No path holds NUL, so "/" taken as the smallest byte orders whole components first.
  auto byte = [](char c) { return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return byte(x) < byte(y); });
}

std::optional<records::XrefEdge> make_xref_edge(const std::string& host_path, std::string block,
                                                std::string saved_path) {
  std::string referenced;
  if (!saved_path.empty()) {
    // The reference is the last component of the saved path, under either separator, and the block
    // name only when no path was saved. A saved path ending in a separator gives an empty name and
    // so no edge, without falling back to the block.
    const std::size_t cut = saved_path.find_last_of("/\\");
    referenced = cut == std::string::npos ? saved_path : saved_path.substr(cut + 1);
  } else {
    referenced = block;
  }
  if (referenced.empty()) return std::nullopt;
  return records::XrefEdge{platform::path_as_text(host_path), host_name_of(host_path),
                           std::move(block), std::move(saved_path), std::move(referenced)};
}

Status check_answer_share(const std::vector<records::XrefEdge>& edges, std::uint64_t source_bytes) {
  // The three texts are measured as escaped JSON, and the check fails at the first edge that takes
  // the total past the factor times the host's bytes.
  const std::uint64_t allowed = kHostAnswerFactor * source_bytes;
  std::uint64_t taken = 0;
  for (const records::XrefEdge& edge : edges) {
    taken += json::escaped_size(edge.block) + json::escaped_size(edge.raw_path) +
             json::escaped_size(edge.referenced_name);
    if (taken > allowed) return Error{"the drawing's references are too large for an answer"};
  }
  return Ok{};
}

ByteSource capped_source(platform::FileStream& file, std::uint64_t cap) {
  // The source borrows `file`, which must outlive it. `left` starts at the smaller of the file's
  // size and the cap, and each request shrinks to what is left, so no byte past the cap is asked
  // for.
  return [&file, left = std::min(file.size(), cap)](
             char* buffer, std::size_t size) mutable -> Result<std::size_t> {
    auto got = file.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, left)));
    // A failed read leaves `left` as it was and passes the error on.
    if (got.ok()) left -= *got;
    return got;
  };
}

Result<std::vector<records::XrefEdge>> read_dxf_host(const std::string& host_path,
                                                     std::uint64_t cap) {
  auto file = platform::open_regular_file(host_path);
  if (!file.ok()) return file.error();
  // The same capped size bounds both the bytes read and the answer share, so a file cut short by
  // the cap is also allowed a smaller answer.
  const std::uint64_t size = std::min(file->size(), cap);
  auto blocks = read_dxf_xref_blocks(capped_source(*file, size));
  if (!blocks.ok()) return blocks.error();
  std::vector<records::XrefEdge> edges;
  for (DxfBlock& block : *blocks) {
    // Blocks that yield no referenced name are dropped without error.
    if (auto edge = make_xref_edge(host_path, std::move(block.name), std::move(block.xref_path))) {
      edges.push_back(std::move(*edge));
    }
  }
  if (Status share = check_answer_share(edges, size); !share.ok()) return share.error();
  return edges;
}

HostScan scan_xref_hosts(const std::string& root, const rules::CompiledRuleset& ruleset,
                         const std::optional<std::string>& dwgread_setting,
                         std::chrono::milliseconds dwg_limit, platform::LinksInTree* links) {
  std::vector<std::string> dxf_hosts;
  std::vector<std::string> dwg_hosts;
  platform::WalkHooks hooks;
  hooks.on_entry = [&](platform::WalkEntry entry) {
    // Every entry the walk reports is noted to links, drawing or not, before it is classified.
    if (links != nullptr) links->note(entry);
    if (auto dxf = next_dxf_host(entry.path))
      dxf_hosts.push_back(std::move(*dxf));
    else if (auto dwg = next_dwg_host(entry.path))
      dwg_hosts.push_back(std::move(*dwg));
  };
  if (links != nullptr) hooks.on_linked_folder = [&](platform::WalkEntry e) { links->note(e); };
  platform::walk_tree(root, rules::ignore_filter(ruleset), hooks);
  // Sorting fixes the order of hosts and so of edges: all DXF hosts in path order, then all DWG
  // hosts.
  std::stable_sort(dxf_hosts.begin(), dxf_hosts.end(), path_component_less);
  std::stable_sort(dwg_hosts.begin(), dwg_hosts.end(), path_component_less);

  HostScan scan;
  auto take = [&scan](const std::string& host, Result<std::vector<records::XrefEdge>> read) {
    if (!read.ok()) {
      ++scan.hosts_unreadable;
      // Only the first kUnreadableHostsListed failures are listed with their error text, while
      // hosts_unreadable counts them all.
      if (scan.unreadable.size() < kUnreadableHostsListed) {
        scan.unreadable.push_back({platform::path_as_text(host), read.error().text});
      }
      return;
    }
    ++scan.hosts_scanned;
    for (records::XrefEdge& edge : *read) scan.edges.push_back(std::move(edge));
  };
  for (const std::string& host : dxf_hosts) take(host, read_dxf_host(host));

  const std::optional<std::string> program = locate_dwgread(dwgread_setting);
  if (!program) {
    // Without dwgread no DWG host is read: such hosts count as skipped, not as unreadable, and
    // dwgread_available stays false.
    scan.dwg_hosts_skipped = dwg_hosts.size();
    return scan;
  }
  scan.dwgread_available = true;
  for (const std::string& host : dwg_hosts) take(host, read_dwg_host(*program, host, dwg_limit));
  return scan;
}

}  // namespace dravolint::xref
