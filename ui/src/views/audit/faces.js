// The faces of the Audit panel: the empty and result states, and the counts above the list.
import { el, setText, show } from '../../kit/dom.js';
import { auditCounts, COUNT_WORDS, TAKING_IN } from './logic.js';
import { STOPPED_PART_WAY } from '../../kit/refusal_words.js';
import { groupDigits } from '../../kit/format.js';
import { state } from './state.js';
import { paintStrip } from './stale.js';

// The empty card with `title` and `text`; `done` when the work finished with nothing left.
// `owned` when the card is a scan's answer for the folder scanned: like the list, it is
// then marked out of date, or another folder's, when it no longer tells where things stand.
// `busy` for the card shown while a scan runs.
export function setAuditState(title, text, done = false, { owned = false, busy = false } = {}) {
  hideRescanOffer();
  state.face = 'empty';
  state.owned = owned;
  state.card = { title, text, done, rescan: false, busy };
  show(state.ui.results, false);
  state.ui.emptyFace.show(title, text, { done });
  paintStrip();
}

// The card after an undo offers to scan the same folder again.
export function showRescanOffer() {
  if (state.card) state.card.rescan = true;
  show(state.ui.emptyRescan, true);
  state.ui.emptyChoose.classList.replace('primary', 'ghost');
}

// The answer that was on screen before a scan that failed: the list, or the card as it was.
export function showAnswerAgain(face, card, owned) {
  if (face === 'results') {
    showAuditResults();
    // Hidden while the scan ran, the list measures its rows again.
    state.listView.redraw();
    return;
  }
  setAuditState(card.title, card.text, card.done, { owned });
  if (card.rescan) showRescanOffer();
}

function hideRescanOffer() {
  show(state.ui.emptyRescan, false);
  state.ui.emptyChoose.classList.replace('ghost', 'primary');
}

export function showAuditResults() {
  state.face = 'results';
  state.owned = false;
  state.ui.emptyFace.hide();
  show(state.ui.results, true);
  paintStrip();
}

// The Apply cluster: offered (shown) or not.
export function offerApply(on) {
  state.applyOffered = on;
  show(state.ui.actions, on);
}

function countItem(n, words, dotClass) {
  return el('span', { className: 'count' }, el('span', { className: `dot ${dotClass}`, aria: { hidden: 'true' } }),
    el('b', {}, groupDigits(n)), ` ${words}`);
}

// `fn` runs after every redraw of the counts (the AI name fill relabels itself there).
export function onCountsRefreshed(fn) { state.countWatchers.push(fn); }

export function refreshCounts() {
  const ui = state.ui;
  if (state.stopped) {
    stoppedCounts();
    return;
  }
  if (state.takingIn) {
    takingInCounts();
    return;
  }
  const { fixes, heldBack, skipped, reviews } = auditCounts(state.proposals);
  const items = [];
  if (fixes > 0) items.push(countItem(fixes, COUNT_WORDS.fixes, 'dot-proposed'));
  if (heldBack > 0) items.push(countItem(heldBack, COUNT_WORDS.heldBack, 'dot-bad'));
  if (skipped > 0) items.push(countItem(skipped, COUNT_WORDS.skipped, 'dot-bad'));
  if (reviews > 0) items.push(countItem(reviews, COUNT_WORDS.reviews, 'dot-bad'));
  if (state.compliant > 0) items.push(countItem(state.compliant, 'compliant', 'dot-good'));
  ui.counts.replaceChildren(...items);
  show(ui.selectAllWrap, fixes > 0);
  offerApply(fixes > 0 && !state.flow.isOpen());
  setText(ui.applyNote, reviews > 0
    ? 'Applies the “to fix” files; rename “need review” by hand. Nothing changes until you confirm.'
    : 'Nothing changes until you confirm.');
  for (const fn of state.countWatchers) fn();
}

// While a large answer is taken in, the counts would be of its first part: the head says the
// list is still coming instead, and Apply is shown but cannot be pressed (list.js).
function takingInCounts() {
  const ui = state.ui;
  ui.counts.replaceChildren(el('span', { className: 'count' },
    el('span', { className: 'dot dot-proposed', aria: { hidden: 'true' } }), TAKING_IN));
  show(ui.selectAllWrap, true);
  offerApply(!state.flow.isOpen());
  setText(ui.applyNote, 'Nothing changes until you confirm.');
  for (const fn of state.countWatchers) fn();
}

// After an apply that stopped part-way the counts and the Apply cluster would tell of the set
// as it was before the batch, which no longer stands: some of those files are renamed, the
// rest were never tried, and which is which only a rescan shows. The head says how far the
// batch got instead (until its undo, whose own line then tells), and offers nothing to
// confirm: the applied bar's Undo and the strip's Rescan are the ways on.
function stoppedCounts() {
  const ui = state.ui;
  const { done, total, undone } = state.stopped;
  ui.counts.replaceChildren(...(undone ? [] : [el('span', { className: 'count' },
    el('span', { className: 'dot dot-bad', aria: { hidden: 'true' } }),
    `${STOPPED_PART_WAY} — `, el('b', {}, groupDigits(done)), ` of ${groupDigits(total)} renamed`)]));
  show(ui.selectAllWrap, false);
  offerApply(false);
  for (const fn of state.countWatchers) fn();
}
