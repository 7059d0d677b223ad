// The audit state shared by the setup, list, drawer and apply modules. Selection lives in
// the data (a set of full paths), never in the drawn rows: the list is capped for drawing.
export const audit = {
  proposals: [],
  root: '',
  compliant: 0,
  selected: new Set(),
  typeFilter: 'all',
  grouped: false,
  lastBatchId: 0,
  approvedFixKeys: null,
};

export function replaceProposals(list) {
  audit.proposals = list;
}

export function isSelectableFix(p) { return p.status === 'fix' && !p.blocked; }
