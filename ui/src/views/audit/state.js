// The Audit view's one state object, shared by the setup, list, drawer and apply modules.
import { requestGate } from '../../kit/requests.js';
import { isGuessedReorder } from './logic.js';
import { ProposalBuckets } from './buckets.js';

export const state = {
  ui: null,              // the view's nodes, taken once by build()
  face: 'empty',         // what the panel shows: 'empty' (a card) or 'results' (the list)
  // Whether the card shows a scan's answer for the folder scanned (every name matches, no
  // files, an undo complete): such a card, like the list, can go out of date.
  owned: false,
  card: null,            // the card shown: { title, text, done, rescan }, to show it again
  linked: [],            // the links to folders the last scan passed over (full paths)
  scanFailed: '',        // what the last scan's failure said while an earlier answer stays
  kept: null,            // the answer hidden while a scan runs: { face, card, owned }
  applyOffered: false,   // whether the Apply cluster is shown
  countWatchers: [],     // run after every redraw of the counts
  proposals: [],
  // Whether the list shown is the first part of a large answer while the rest is taken in
  // (setup.js): everything that needs the whole list waits until then.
  takingIn: false,
  intake: null,          // that answer's intake, { done, parts }, while it runs
  root: '',              // the scanned folder as the core names it
  scanned: '',           // the shared folder as it stood when the list on screen was scanned
  stale: false,          // whether the list is marked out of date
  lastApply: null,       // what the last apply changed in the list, for its undo (apply.js)
  stopped: null,         // the apply that stopped part-way over this list: { done, total, undone }
  undoAsked: 0,          // the batch whose Undo was pressed here, previewed in History
  undoneHere: 0,         // that batch once undone, until its news has been taken as the view's own
  compliant: 0,
  typeFilter: 'all',
  typeFilterDue: null,   // the proposals whose type filter waits for the list's first paint
  grouped: false,
  // "Include guessed reorders": whether "Select all" ticks them too.
  includeGuessed: false,
  scanGate: requestGate(),
  config: null,          // the setup dialog's modal, once wired
  listView: null,        // the virtual list over #list, once wired
  buckets: new ProposalBuckets([], ''),  // the proposals shown, sorted by type and folder
  headCache: new WeakMap(),  // a group head's entry -> its drawn node
  capNote: null,         // the list's closing note when the rows are capped
  extraPath: null,       // a file shown beyond the cap (the Watch view's Fix)
  onEdit: () => {},      // what "Edit" (and Enter on a row) does with a row's proposal
  edit: null,            // the Edit drawer's proposal list, place, collision and wait
  drawer: null,          // the Edit drawer's modal, once wired
  checkGate: requestGate(),  // the drawer's check of a typed name
  flow: null,            // the apply's batch flow, once wired
  retryAction: null,     // what "Retry" does after a failed apply
  aiFill: { state: 'idle', timer: null, stop: false },  // the batch AI name fill: idle, armed or running
};

export function replaceProposals(list) {
  state.proposals = list;
}

// Selection lives in the data, never in the drawn rows: the list is capped for drawing, while
// counts, Apply and "Select all" cover every proposal. Each proposal carries its own tick, so
// ticking every fix of a 100,000-file scan, or counting the ticks, is one pass of plain reads
// and writes with no path hashed. A tick counts only while the proposal is a selectable fix.
const TICK = Symbol('selected');

// Another fix of `p`'s group (markClashes) is ticked to take the name they all want.
export function clashChosenElsewhere(p) {
  return Array.isArray(p.clash) && p.clash.some((o) => o !== p && o[TICK] === true);
}

// A fix the apply may be sent: not refused, and not waiting while another file of its folder
// is ticked for the same new name.
export function isSelectableFix(p) { return p.status === 'fix' && !p.blocked && !clashChosenElsewhere(p); }

// Whether `p`'s box is ticked, counted or not: two files ticked for one name (an undone
// apply ticks its rows again) show ticked, and neither is sent until one is unticked.
export function isTicked(p) { return p[TICK] === true; }

// Whether the user may change `p`'s box: a refused row never; a row of a group while another
// is ticked only to untick it.
export function canTick(p) {
  return p.status === 'fix' && !p.blocked && (p[TICK] === true || !clashChosenElsewhere(p));
}

export function isSelected(p) { return p[TICK] === true && isSelectableFix(p); }

export function setSelected(p, on) { p[TICK] = Boolean(on); }

// Ticks or clears every selectable fix of `proposals`. Ticking leaves guessed reorders as they
// are unless `withGuessed`: the user ticks those one by one, or asks for them all. A fix that
// wants the name another one wants is never ticked for the user.
export function selectAllFixes(proposals, on, { withGuessed = false } = {}) {
  for (const p of proposals) {
    if (p.status !== 'fix' || p.blocked) continue;
    if (on && (p.clash || !isSelectableFix(p))) continue;
    if (on && !withGuessed && isGuessedReorder(p)) continue;
    p[TICK] = on;
  }
}

// The state of "Select all" over `proposals` (the rows in view): ticked when every fix it
// would tick is ticked, mixed when only some selectable fixes are.
export function selectAllState(proposals, { withGuessed = false } = {}) {
  let want = 0;
  let wantTicked = 0;
  let ticked = 0;
  for (const p of proposals) {
    if (!isSelectableFix(p)) continue;
    const on = p[TICK] === true;
    if (on) ticked += 1;
    if (p.clash || (!withGuessed && isGuessedReorder(p))) continue;
    want += 1;
    if (on) wantTicked += 1;
  }
  const checked = want > 0 && wantTicked === want;
  return { checked, indeterminate: !checked && ticked > 0 };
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
