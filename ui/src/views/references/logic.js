// The References view's rules: the graph's summary lines and its grouping by host drawing.
// Pure functions, checked without a page.
import { plural } from '../../kit/format.js';

// A count and its noun as this view has always written them, digits ungrouped.
export const count = (n, one, many) => `${n} ${plural(n, one, many)}`;

// "12 references across 5 files. 2 point to files missing from this folder." (1 points to a file)
export function summaryText(graph) {
  const refs = graph.references || [];
  const edges = graph.edges || [];
  const missing = refs.filter((r) => !r.present).length;
  let summary = `${count(edges.length, 'reference', 'references')} across ${count(refs.length, 'file', 'files')}.`;
  if (missing > 0) summary += ` ${missing} ${plural(missing, 'points', 'point')} to ${plural(missing, 'a file', 'files')} missing from this folder.`;
  return summary;
}

export function scannedText(graph) {
  let line = `Scanned ${count(graph.hosts_scanned, 'drawing', 'drawings')}`;
  if (graph.hosts_unreadable) line += ` · ${graph.hosts_unreadable} unreadable`;
  return line;
}

// The empty face for a graph without references: { title, sub, tick }.
export function noReferencesFace(graph, root) {
  const skipped = graph.dwg_hosts_skipped || 0;
  if (skipped > 0) {
    return {
      title: 'No references found in the files that were read',
      sub: `No XREF references among the readable drawings in ${root}. But ${count(skipped, 'DWG drawing', 'DWG drawings')} ${plural(skipped, 'wasn’t', 'weren’t')} read (no LibreDWG), so this may be incomplete. Set up DWG in “DWG setup…” to check ${plural(skipped, 'it', 'them')} too.`,
      tick: false,
    };
  }
  return { title: 'No references found', sub: `No XREF references found among the drawings in ${root}.`, tick: true };
}

// Hosts by host_path: two drawings named plan.dxf in two folders are two hosts.
export function hostGroups(graph) {
  const groups = new Map();
  for (const edge of graph.edges || []) {
    if (!groups.has(edge.host_path)) groups.set(edge.host_path, { name: edge.host_name, path: edge.host_path, edges: [] });
    groups.get(edge.host_path).edges.push(edge);
  }
  return [...groups.values()];
}

// Whether a referenced name (any case) is in the folder; a name the graph does not list
// counts as present.
export function presenceOf(graph) {
  const presence = new Map((graph.references || []).map((r) => [r.referenced_name.toLowerCase(), r.present]));
  return (name) => {
    const known = presence.get(String(name).toLowerCase());
    return known === undefined ? true : known;
  };
}
