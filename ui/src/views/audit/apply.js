// Apply and undo: what a rename batch sends and how its result shows in the list; the confirm
// bar, the XREF check, the commit and the undo are the page's batch flow. The applied bar,
// the result line, the failure bar and the out-of-date strip are this view's.
import { icon, setText, show } from '../../kit/dom.js';
import { currentView, emit } from '../../core/registry.js';
import { plural, groupDigits, countText } from '../../kit/format.js';
import { setStatus } from '../../kit/status.js';
import { anyModalOpen } from '../../kit/modal.js';
import { createBatchFlow, paintRefused, setLook } from '../../frame/batch_flow.js';
import { outcomeOf, refusedDetail, undoneLine, restoredLine } from '../../frame/batch_outcome.js';
import { state, replaceProposals, setSelected } from './state.js';
import { SKIPPED } from '../../kit/refusal_words.js';
import { applyOutcome, refusedLines, hiddenSelectionNote, relName, refusalFlag, markClashes } from './logic.js';
import { selectedFixes, renderList, refreshTypeFilter, updateSelectionUI, hiddenSelectedFixes } from './list.js';
import { focusLost, focusHeading } from '../../kit/focus.js';
import { focusViewHeading } from '../../frame/shell.js';
import { refreshCounts, setAuditState, showRescanOffer, offerApply } from './faces.js';
import { hideStale, markStale } from './stale.js';


const SAFETY = ' Every change is logged and reversible — Undo restores the original names.';

function question(n) {
  return `Rename ${groupDigits(n)} selected ${plural(n, 'file', 'files')} to match the standard?`;
}

export function hideApplyState() {
  state.flow.cancel();
  state.lastApply = null;
  state.stopped = null;
  hideStale();
  show(state.ui.result, false);
  show(state.ui.appliedBar, false);
  offerApply(false);
}

function hideApplyError() {
  show(state.ui.error, false);
  state.retryAction = null;
}

function showApplyError(message, detail, action) {
  setText(state.ui.errorMsg, message);
  setText(state.ui.errorDetail, detail || '');
  state.retryAction = action || null;
  show(state.ui.errorRetry, Boolean(state.retryAction));
  show(state.ui.error, true);
}

export async function askConfirm() {
  if (state.takingIn || selectedFixes().length === 0) return;
  hideApplyError();
  offerApply(false);
  show(state.ui.result, false);
  await state.flow.ask();
}

// The applied bar: green when every file was renamed, the warning look when some were not.
function showAppliedBar(applied, notes, refused, partial) {
  paintAppliedBar(`${countText(applied, 'file', 'files')} renamed to match the standard.`,
    `Recorded in the change log — individually reversible.${notes}`, refused, partial);
}

function paintAppliedBar(headline, detail, refused, partial) {
  setText(state.ui.appliedMsg, headline);
  setText(state.ui.appliedSub, detail);
  paintRefused(state.ui.appliedFiles, refused);
  state.ui.appliedBar.classList.toggle('is-partial', partial);
  state.ui.appliedDisc.replaceChildren(icon(partial ? 'warn' : 'check'));
  hideApplyError();
  show(state.ui.appliedBar, true);
}

// The result line: a headline, a line of detail under it, and any refused files; `look` is
// the outcome's: 'done', 'partial' (some refused) or 'failed' (nothing was done).
function showResultLine(headline, detail = '', { look = 'done', refused = { lines: [], more: 0 } } = {}) {
  setText(state.ui.resultMsg, headline);
  setText(state.ui.resultSub, detail);
  show(state.ui.resultSub, detail !== '');
  paintRefused(state.ui.resultFiles, refused);
  setLook(state.ui.result, look);
  show(state.ui.result, true);
}

function applyFailed(error) {
  setStatus('Couldn’t apply — your files are unchanged.');
  refreshCounts();
  updateSelectionUI();
  showApplyError('Couldn’t apply the renames — nothing was changed. Your files are exactly as they were.', error, () => state.flow.commit());
  state.ui.errorRetry.focus();
}

// An apply that stopped after some files were renamed (a full disk, the change log taken by
// another program): the headline is the answer's, never "nothing was changed". Which rows
// were renamed the answer does not say, so none is offered again: the list is marked out of
// date (Rescan shows where each file stands now), and the applied bar's Undo opens the
// batch's undo preview, never a second run of the whole set.
function applyStopped(stopped, sent) {
  for (const item of sent) setSelected(item.p, false);
  state.lastApply = null;
  state.stopped = { done: stopped.done, total: stopped.total, undone: false };
  refreshCounts();
  renderList();
  updateSelectionUI();
  markStale();
  show(state.ui.result, false);
  paintAppliedBar(stopped.headline, stopped.detail, { lines: [], more: 0 }, true);
  show(state.ui.appliedUndo, stopped.batchId > 0);
  focusHeading(state.ui.appliedMsg);
  setStatus(`Stopped part-way — ${groupDigits(stopped.done)} of ${groupDigits(stopped.total)} renamed.`);
}

// The list after a batch: the rows the core renamed leave it (and count as compliant unless
// their new name is off the standard); each row it refused stays, flagged with its reason and
// unticked, matched by the path it was sent with.
function applied(outcome, sent) {
  const { applied: renamed, skipped } = outcome;
  const chosen = sent.map((item) => item.p);
  for (const p of chosen) { delete p.blocked; delete p.blockNote; delete p.held; delete p.refused; }
  const before = state.proposals;
  const { flagged, done, placed } = applyOutcome(chosen, outcome);
  for (const p of chosen) {
    const flag = flagged.get(p.path);
    if (!flag) continue;
    p.blocked = flag.blocked;
    p.blockNote = flag.blockNote;
    // Sent and skipped: counted as the outcome and History count it, apart from those held back.
    p.refused = true;
    setSelected(p, false);
  }
  const gone = new Set(done.map((p) => p.path));
  for (const p of done) setSelected(p, false);
  // A file that wanted the name a renamed file of its folder now has would be refused. It was
  // never sent: it is held back, not skipped.
  for (const p of state.proposals) {
    if (gone.has(p.path) || !Array.isArray(p.clash) || !p.clash.some((o) => gone.has(o.path))) continue;
    const flag = refusalFlag('name taken', p.new_name, '', { ahead: true });
    p.blocked = flag.blocked;
    p.blockNote = flag.blockNote;
    setSelected(p, false);
  }
  replaceProposals(state.proposals.filter((p) => !gone.has(p.path)));
  markClashes(state.proposals);
  const counted = done.filter((p) => !(p.manual && !p.manualCompliant)).length;
  state.compliant += counted;
  // What its undo needs to put the rows back as they were judged; only a batch with every
  // sent row placed and none refused can be put back so.
  state.lastApply = renamed > 0 ? { before, done, counted, whole: flagged.size === 0 && placed } : null;
  refreshTypeFilter();
  refreshCounts();
  renderList();
  updateSelectionUI();
  const remain = state.proposals.length > 0;
  show(state.ui.head, remain);
  show(state.ui.toolbar, remain);

  const reviews = state.proposals.filter((p) => p.status === 'review').length;
  const reviewNote = reviews > 0
    ? ` ${groupDigits(reviews)} ${plural(reviews, 'file still needs', 'files still need')} review — use “Rename…” to fix ${plural(reviews, 'it', 'those')} by hand.` : '';
  let skipNote = flagged.size > 0 ? ` ${groupDigits(flagged.size)} ${SKIPPED} — see the flagged ${plural(flagged.size, 'row', 'rows')} below.` : '';
  if (!placed) skipNote += ' Not every file could be matched to its row — scan again to see where each file stands.';
  const refused = refusedLines(chosen, flagged, state.root);
  // The confirm bar that had the focus is gone: it goes to the outcome's headline, which is
  // read out and does nothing on a second Enter (Undo is the next Tab stop).
  if (renamed > 0) {
    show(state.ui.result, false);
    show(state.ui.appliedUndo, true);
    showAppliedBar(renamed, skipNote + reviewNote, refused, flagged.size > 0 || !placed);
    focusHeading(state.ui.appliedMsg);
    setStatus('Done.');
  } else {
    show(state.ui.appliedBar, false);
    showResultLine('No files renamed.', `${skipNote}${reviewNote}`.trim(), { look: skipped > 0 ? 'failed' : 'done', refused });
    focusHeading(state.ui.resultMsg);
    // The status line agrees with the outcome under it.
    setStatus(skipped > 0 ? 'No files renamed.' : 'Done.');
  }
}

// Whether a batch event came from this view's own apply or undo (an undo asked for here and
// confirmed in History's preview counts as this view's: the list is put back as it was).
export function ownsBatch(detail) {
  if (state.flow.owns(detail)) return true;
  if (!detail || state.undoneHere === 0 || Number(detail.id) !== state.undoneHere) return false;
  state.undoneHere = 0;
  return true;
}

// Undo shows first what it would move back, in the one undo preview History has: History
// opens at this batch with its preview, and the undo happens there on the user's word. What
// it did comes back here with its news (undone below).
export function doUndo() {
  const id = state.flow.batchId();
  if (!id) return;
  state.undoAsked = id;
  emit('show-batch', { id, preview: true });
}

// The list after the batch this view applied last was undone: put back when it can match the
// disk, else marked out of date with the files the undo left named.
function undone(outcome) {
  show(state.ui.appliedBar, false);
  // The head's word of how far the stopped batch got no longer holds; the result line says
  // what the undo did, and still nothing of the old set is offered before a rescan.
  if (state.stopped) {
    state.stopped.undone = true;
    refreshCounts();
  }
  const { restored } = outcome;
  // The done card only when every file came back; else the result line names the files left.
  const report = outcomeOf(outcome, { undo: true, verb: 'rename', root: state.root });
  if (state.proposals.length === 0 && report.look === 'done') {
    state.lastApply = null;
    setAuditState('Undo complete', `${groupDigits(restored)} ${plural(restored, 'file was', 'files were')} restored to ${plural(restored, 'its', 'their')} original ${plural(restored, 'name', 'names')}. Scan again to re-check the folder.`, true, { owned: true });
    showRescanOffer();
  } else if (restoreRows(outcome)) {
    showResultLine(undoneLine(outcome, 'rename', 'renames'));
  } else {
    markStale();
    showResultLine(`${undoneLine(outcome, 'rename', 'renames')} Scan again to re-check the folder.`, refusedDetail(report),
      { look: report.look, refused: report });
    // The line stands in the list's head, which an apply that left no row had hidden.
    show(state.ui.head, true);
  }
  // The Undo that had the focus is gone: the outcome's headline takes it.
  // History, where the undo was confirmed, tells it there; the status line is the shown view's.
  if (currentView() !== 'audit') return;
  if (focusLost() && !focusHeading(state.ui.resultMsg)) focusViewHeading('audit');
  setStatus(restoredLine(outcome, state.face === 'results' && !state.stale ? '' : 'Scan again to re-check the folder.').trim());
}

// Puts the rows of the undone batch back as they were judged before it, when the list can
// then match the disk: every file came back and no row was refused (the name that stopped a
// refused row, or any other blocked row, may be free now; a row the scan found held, open in
// CAD or in a folder that takes no names, is none of the batch's), and nothing else marked
// the list out of date. False when it cannot; the list is left for a rescan.
export function restoreRows(outcome) {
  const last = state.lastApply;
  state.lastApply = null;
  if (!last || !last.whole || outcome.skipped > 0 || state.stale || state.proposals.some((p) => p.blocked && !p.held)) return false;
  for (const p of last.done) setSelected(p, true);
  replaceProposals(last.before);
  markClashes(state.proposals);
  state.compliant -= last.counted;
  refreshTypeFilter();
  refreshCounts();
  renderList();
  updateSelectionUI();
  show(state.ui.head, true);
  show(state.ui.toolbar, true);
  return true;
}

export function wireApply() {
  state.flow = createBatchFlow({
    kind: 'renames',
    verb: 'renaming',
    ids: { bar: 'confirm', msg: 'confirm-msg', ack: 'confirm-ack', ackBox: 'confirm-ack-box', ackText: 'confirm-ack-text', yes: 'confirm-yes', no: 'confirm-no' },
    yesLabel: 'Rename now',
    label: 'Confirm the renames',
    root: () => state.root,
    // Each file named under the scanned folder: two files of one name in two folders read apart.
    chosen: () => selectedFixes().map((p) => ({ old_path: p.path, new_name: p.new_name, label: `${relName(p.path, state.root)} → ${p.new_name}`, p })),
    // The detail names the ticked files the type filter hides: they are renamed too.
    checking: (items) => ({ headline: question(items.length), detail: `${hiddenSelectionNote(hiddenSelectedFixes())} Checking for XREF references…` }),
    message: (items, impact) => ({ headline: question(items.length), detail: `${hiddenSelectionNote(hiddenSelectedFixes())}${impact.brief}${SAFETY}` }),
    onCancel: () => {
      refreshCounts();
      if (focusLost()) state.ui.apply.focus();
    },
    onApplying: () => {
      hideApplyError();
      setStatus('Applying…');
    },
    onApplied: applied,
    onFailed: applyFailed,
    onStopped: applyStopped,
    // History undid the batch this view applied last: after its Undo here, the list is put
    // back as that undo left it; else its Undo bar goes.
    onForgotten: (detail) => {
      if (detail && state.undoAsked !== 0 && Number(detail.id) === state.undoAsked) {
        state.undoAsked = 0;
        state.undoneHere = Number(detail.id);
        undone(detail);
        return;
      }
      state.lastApply = null;
      show(state.ui.appliedBar, false);
    },
  });
  state.ui.actions.after(state.flow.bar);
  state.ui.errorRetry.addEventListener('click', () => {
    const action = state.retryAction;
    hideApplyError();
    if (action) action();
  });
  state.ui.errorDismiss.addEventListener('click', () => hideApplyError());
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey)) return;
    if (currentView() !== 'audit' || anyModalOpen()) return;
    if (!state.applyOffered || state.face !== 'results' || state.takingIn || selectedFixes().length === 0) return;
    event.preventDefault();
    askConfirm();
  });
}
