// The audit state shared by the setup, list, drawer and apply modules.
export const audit = {
  proposals: [],
  root: '',
  compliant: 0,
  typeFilter: 'all',
  grouped: false,
  lastBatchId: 0,
  approvedFixKeys: null,
};

export function replaceProposals(list) {
  audit.proposals = list;
}

export function isSelectableFix(p) { return p.status === 'fix' && !p.blocked; }

// Selection lives in the data, never in the drawn rows: the list is capped for drawing, while
// counts, Apply and "Select all" cover every proposal. The set holds the proposals ticked
// (each file has exactly one proposal) rather than their paths, so ticking every fix of a
// 100,000-file scan, or counting the ticks, hashes no path text and touches no proposal.
// A tick counts only while its proposal is a selectable fix.
const ticked = new Set();

export function isSelected(p) { return isSelectableFix(p) && ticked.has(p); }

export function setSelected(p, on) {
  if (on) ticked.add(p); else ticked.delete(p);
}

// Ticks or clears every selectable fix of `proposals`.
export function selectAllFixes(proposals, on) {
  for (const p of proposals) if (isSelectableFix(p)) setSelected(p, on);
}

// Forgets every tick: a new scan reply starts with none.
export function clearSelection() { ticked.clear(); }

// n: the selected fixes; total: the selectable ones.
export function selectionCounts(proposals) {
  let total = 0;
  let n = 0;
  for (const p of proposals) {
    if (!isSelectableFix(p)) continue;
    total += 1;
    if (ticked.has(p)) n += 1;
  }
  return { n, total };
}
