// The References view's rules: the graph's summary lines, the core's note as the view shows
// it, and the grouping by host drawing. Pure functions, checked without a page.
import { countText, groupDigits, plural } from '../../kit/format.js';

// "12 references across 5 files. 2 point to files missing from this folder." (1 points to a file)
export function summaryText(graph) {
  const refs = graph.references || [];
  const edges = graph.edges || [];
  const missing = refs.filter((r) => !r.present).length;
  let summary = `${countText(edges.length, 'reference', 'references')} across ${countText(refs.length, 'file', 'files')}.`;
  if (missing > 0) summary += ` ${groupDigits(missing)} ${plural(missing, 'points', 'point')} to ${plural(missing, 'a file', 'files')} missing from this folder.`;
  return summary;
}

export function scannedText(graph) {
  let line = `Scanned ${countText(graph.hosts_scanned || 0, 'drawing', 'drawings')}`;
  if (graph.hosts_unreadable) line += ` · ${groupDigits(graph.hosts_unreadable)} unreadable`;
  return line;
}

// "{n} DWG drawing{s} {wasn’t|weren’t} read.": the caution's lead, and the one place the view
// says how many DWG drawings went unread.
export function skippedDwgText(skipped) {
  return `${countText(skipped, 'DWG drawing', 'DWG drawings')} ${plural(skipped, 'wasn’t', 'weren’t')} read.`;
}

// The core's sentence about DWG hosts it did not read ("4 DWG host drawing(s) in this folder
// were NOT scanned …", "4 DWG host(s) were not scanned …").
const SKIPPED_DWG_SENTENCE = /^\d[\d,]* DWG host\b.*\bnot scanned\b/i;

// The core's advice to install LibreDWG: a clause after the DXF sentence of the map's note
// ("…from DXF files; DWG hosts need LibreDWG …"), a sentence of its own in the repath note.
const NEED_DWGREAD_CLAUSE = /;\s*DWG hosts need LibreDWG\b[^.]*\./;
const NEED_DWGREAD_SENTENCE = /^DWG host drawings need LibreDWG\b/;

// The core's methodology note as a view shows it beside its own lines: where the view already
// says that DWG hosts went unread, with the count and the way to set LibreDWG up (the
// caution, the repath headline), the note says neither again. A count the core writes as
// "4 reference(s)" takes the page's plural rule.
export function noteText(note, { withoutSkippedDwg = false } = {}) {
  const sentences = String(note ?? '').split(/(?<=\.)\s+/).filter((s) => s !== '');
  const kept = withoutSkippedDwg
    ? sentences.filter((s) => !SKIPPED_DWG_SENTENCE.test(s) && !NEED_DWGREAD_SENTENCE.test(s))
      .map((s) => s.replace(NEED_DWGREAD_CLAUSE, '.'))
    : sentences;
  return kept.join(' ').replace(/\b(\d+) ([A-Za-z][A-Za-z ]*?)\(s\)/g, (_, n, noun) => countText(Number(n), noun, `${noun}s`));
}

// The empty face for a graph without references: { title, sub, tick }.
export function noReferencesFace(graph, root) {
  const skipped = graph.dwg_hosts_skipped || 0;
  if (skipped > 0) {
    return {
      title: 'No references found in the files that were read',
      sub: `No XREF references among the readable drawings in ${root}. But ${countText(skipped, 'DWG drawing', 'DWG drawings')} ${plural(skipped, 'wasn’t', 'weren’t')} read (no LibreDWG), so this may be incomplete. Set up DWG in “DWG setup…” to check ${plural(skipped, 'it', 'them')} too.`,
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
