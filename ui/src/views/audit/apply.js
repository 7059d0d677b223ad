// Apply and undo: what a rename batch sends and how its result shows in the list; the confirm
// bar, the XREF check, the commit and the undo are the page's batch flow. The applied bar,
// the result line and the failure bar are this view's.
import { $, setText, show } from '../../kit/dom.js';
import { currentView } from '../../core/registry.js';
import { plural, groupDigits, countText } from '../../kit/format.js';
import { setStatus } from '../../kit/status.js';
import { anyModalOpen } from '../../kit/modal.js';
import { createBatchFlow, undoneLine, restoredLine } from '../../frame/batch_flow.js';
import { state, replaceProposals, setSelected } from './state.js';
import { matchSkips, hiddenSelectionNote } from './logic.js';
import { selectedFixes, renderList, refreshTypeFilter, updateSelectionUI, focusProposalRow, hiddenSelectedFixes } from './list.js';
import { focusLost } from '../../kit/focus.js';
import { focusViewHeading } from '../../frame/shell.js';
import { refreshCounts, setAuditState, showRescanOffer } from './faces.js';


const SAFETY = ' Every change is logged and reversible — Undo restores the original names.';

// The question names the ticked files the type filter hides: they are renamed too.
function question(n) {
  return `Rename ${groupDigits(n)} selected ${plural(n, 'file', 'files')} to match the standard?`
    + hiddenSelectionNote(hiddenSelectedFixes());
}

export function hideApplyState() {
  state.flow.cancel();
  show($('result'), false);
  show($('applied-bar'), false);
  show($('actions'), false);
}

function hideApplyError() {
  show($('apply-error'), false);
  state.retryAction = null;
}

function showApplyError(message, detail, action) {
  setText($('apply-error-msg'), message);
  setText($('apply-error-detail'), detail || '');
  state.retryAction = action || null;
  show($('apply-error-retry'), Boolean(state.retryAction));
  show($('apply-error'), true);
}

export async function askConfirm() {
  if (selectedFixes().length === 0) return;
  hideApplyError();
  show($('actions'), false);
  show($('result'), false);
  await state.flow.ask();
}

function showAppliedBar(applied, notes) {
  setText($('applied-msg'), `${countText(applied, 'file', 'files')} renamed to match the standard.`);
  setText($('applied-sub'), `Recorded in the change log — individually reversible.${notes}`);
  hideApplyError();
  show($('applied-bar'), true);
}

function applyFailed(error) {
  setStatus('Couldn’t apply — your files are unchanged.');
  refreshCounts();
  updateSelectionUI();
  showApplyError('Couldn’t apply the renames — nothing was changed. Your files are exactly as they were.', error, () => state.flow.commit());
  $('apply-error-retry').focus();
}

// The list after a batch: renamed rows leave it, skipped rows stay flagged with the reason.
function applied({ applied: renamed, skipped, messages }, sent) {
  const chosen = sent.map((item) => item.p);
  for (const p of chosen) { delete p.blocked; delete p.blockNote; }
  const { matched, unmatched } = skipped > 0 ? matchSkips(chosen, messages) : { matched: new Map(), unmatched: [] };
  const sentByPath = new Map(chosen.map((p) => [p.path, p]));
  for (const [path, flag] of matched) {
    const p = sentByPath.get(path);
    p.blocked = flag.blocked;
    p.blockNote = flag.blockNote;
    setSelected(p, false);
  }
  // Rows no message names were renamed, as long as the counts agree; when a message names
  // no row, the page cannot tell which rows moved, so it keeps them all for a rescan to sort
  // out rather than drop a file that is still there.
  const unnamed = chosen.filter((p) => !matched.has(p.path));
  const countsAgree = unnamed.length === renamed;
  if (countsAgree) {
    const gone = new Set(unnamed.map((p) => p.path));
    replaceProposals(state.proposals.filter((p) => !gone.has(p.path)));
    for (const p of unnamed) setSelected(p, false);
  }
  refreshTypeFilter();
  refreshCounts();
  renderList();
  updateSelectionUI();
  const remain = state.proposals.length > 0;
  show($('results-head'), remain);
  show($('results-toolbar'), remain);

  const reviews = state.proposals.filter((p) => p.status === 'review').length;
  const reviewNote = reviews > 0
    ? ` ${groupDigits(reviews)} ${plural(reviews, 'file still needs', 'files still need')} review — use “Rename…” to fix ${plural(reviews, 'it', 'those')} by hand.` : '';
  let skipNote = skipped > 0 ? ` ${groupDigits(skipped)} skipped — see the flagged ${plural(skipped, 'row', 'rows')} below.` : '';
  if (!countsAgree || unmatched.length > 0) {
    const listed = unmatched.length > 0 ? ` (${unmatched.join('; ')})` : '';
    skipNote += ` Not every skip could be matched to a row${listed} — scan again to see where each file stands.`;
  }
  // The confirm bar that had the focus is gone: it goes to Undo, else to the first row left
  // flagged, else to the view's heading.
  if (renamed > 0) {
    show($('result'), false);
    showAppliedBar(renamed, skipNote + reviewNote);
    $('applied-undo').focus();
  } else {
    show($('applied-bar'), false);
    setText($('result'), `No files renamed.${skipNote}${reviewNote}`);
    show($('result'), true);
    if (!focusProposalRow(chosen.find((p) => p.blocked))) focusViewHeading('audit');
  }
  setStatus('Done.');
}

export async function doUndo() {
  if (!state.flow.batchId()) return;
  setStatus('Undoing…');
  let outcome;
  try {
    outcome = await state.flow.undo();
  } catch (error) {
    setStatus('Couldn’t undo — the batch is still applied.');
    showApplyError('Couldn’t undo this batch — the renames are still applied. You can try again, or find the batch in History.', error, () => doUndo());
    if (focusLost()) $('apply-error-retry').focus();
    return;
  }
  show($('applied-bar'), false);
  const { restored, note } = outcome;
  if ($('results-head').hidden) {
    setAuditState('Undo complete', `${groupDigits(restored)} ${plural(restored, 'file was', 'files were')} restored to ${plural(restored, 'its', 'their')} original ${plural(restored, 'name', 'names')}.${note} Scan again to re-check the folder.`, true);
    showRescanOffer();
  } else {
    setText($('result'), `${undoneLine(outcome, 'rename', 'renames')} Scan again to re-check the folder.`);
    show($('result'), true);
  }
  if (focusLost()) focusViewHeading('audit');
  setStatus(restoredLine(outcome, 'Scan again to re-check the folder.'));
}

export function wireApply() {
  state.flow = createBatchFlow({
    kind: 'renames',
    verb: 'renaming',
    ids: { bar: 'confirm', msg: 'confirm-msg', ack: 'confirm-ack', ackBox: 'confirm-ack-box', ackText: 'confirm-ack-text', yes: 'confirm-yes', no: 'confirm-no' },
    yesLabel: 'Rename now',
    label: 'Confirm the renames',
    root: () => state.root,
    chosen: () => selectedFixes().map((p) => ({ old_path: p.path, new_name: p.new_name, label: `${p.old_name} → ${p.new_name}`, p })),
    checking: (items) => `${question(items.length)} Checking for XREF references…`,
    message: (items, impact) => `${question(items.length)}${impact.brief}${SAFETY}`,
    onCancel: () => {
      refreshCounts();
      if (focusLost()) $('apply').focus();
    },
    onApplying: () => {
      hideApplyError();
      setStatus('Applying…');
    },
    onApplied: applied,
    onFailed: applyFailed,
    // History undid the batch this view applied last: its Undo bar goes.
    onForgotten: () => show($('applied-bar'), false),
  });
  $('actions').after(state.flow.bar);
  $('apply').addEventListener('click', () => askConfirm());
  $('applied-undo').addEventListener('click', () => doUndo());
  $('apply-error-retry').addEventListener('click', () => {
    const action = state.retryAction;
    hideApplyError();
    if (action) action();
  });
  $('apply-error-dismiss').addEventListener('click', () => hideApplyError());
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey)) return;
    if (currentView() !== 'audit' || anyModalOpen()) return;
    if ($('actions').hidden || $('apply').disabled || $('audit-results').hidden) return;
    event.preventDefault();
    askConfirm();
  });
}
