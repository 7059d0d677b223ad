// The audit state shared by the setup, list, drawer and apply modules.
export const audit = {
  proposals: [],
  root: '',
  compliant: 0,
  typeFilter: 'all',
  grouped: false,
};

export function replaceProposals(list) {
  audit.proposals = list;
}

export function isSelectableFix(p) { return p.status === 'fix' && !p.blocked; }

// Selection lives in the data, never in the drawn rows: the list is capped for drawing, while
// counts, Apply and "Select all" cover every proposal. Each proposal carries its own tick, so
// ticking every fix of a 100,000-file scan, or counting the ticks, is one pass of plain reads
// and writes with no path hashed. A tick counts only while the proposal is a selectable fix.
const TICK = Symbol('selected');

export function isSelected(p) { return p[TICK] === true && isSelectableFix(p); }

export function setSelected(p, on) { p[TICK] = Boolean(on); }

// Ticks or clears every selectable fix of `proposals`.
export function selectAllFixes(proposals, on) {
  for (const p of proposals) if (isSelectableFix(p)) p[TICK] = on;
}

// n: the selected fixes; total: the selectable ones.
export function selectionCounts(proposals) {
  let total = 0;
  let n = 0;
  for (const p of proposals) {
    if (!isSelectableFix(p)) continue;
    total += 1;
    if (p[TICK] === true) n += 1;
  }
  return { n, total };
}
