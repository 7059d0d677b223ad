// Apply and undo: the confirm bar with its XREF impact check, the rename batch, the applied
// bar, undo and the failure bar.
import { $, setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { currentView, viewHook, on } from '../../core/registry.js';
import { plural, groupDigits, undoSkipNote } from '../../kit/format.js';
import { setStatus } from '../../kit/status.js';
import { anyModalOpen } from '../../kit/modal.js';
import { audit, replaceProposals, setSelected } from './state.js';
import { fixKey, matchSkips } from './logic.js';
import { sameKeySet } from '../../kit/approval.js';
import { xrefImpactCheck } from '../../core/xref_impact.js';
import { selectedFixes, renderList, refreshTypeFilter, updateSelectionUI } from './list.js';
import { refreshCounts, setAuditState, showRescanOffer } from './faces.js';

let retryAction = null;
let confirmTicket = 0;

export function hideApplyState() {
  confirmTicket += 1;
  audit.approvedFixKeys = null;
  show($('confirm'), false);
  show($('confirm-ack'), false);
  show($('result'), false);
  show($('applied-bar'), false);
  show($('actions'), false);
}

function hideApplyError() {
  show($('apply-error'), false);
  retryAction = null;
}

function showApplyError(message, detail, action) {
  setText($('apply-error-msg'), message);
  setText($('apply-error-detail'), detail || '');
  retryAction = action || null;
  show($('apply-error-retry'), Boolean(retryAction));
  show($('apply-error'), true);
}

function cancelConfirm() {
  confirmTicket += 1;
  audit.approvedFixKeys = null;
  show($('confirm'), false);
  show($('confirm-ack'), false);
  $('confirm-ack-box').checked = false;
  refreshCounts();
}

export async function askConfirm() {
  const chosen = selectedFixes();
  if (chosen.length === 0) return;
  const ticket = ++confirmTicket;
  hideApplyError();
  show($('actions'), false);
  show($('result'), false);
  const question = `Rename ${groupDigits(chosen.length)} selected ${plural(chosen.length, 'file', 'files')} to match the standard?`;
  setText($('confirm-msg'), `${question} Checking for XREF references…`);
  const yes = $('confirm-yes');
  yes.disabled = true;
  show($('confirm-ack'), false);
  $('confirm-ack-box').checked = false;
  show($('confirm'), true);
  audit.approvedFixKeys = null;

  const impact = await xrefImpactCheck(audit.root, chosen.map((p) => p.path));
  if (ticket !== confirmTicket) return;
  setText($('confirm-msg'), `${question}${impact.text} Every change is logged and reversible — Undo restores the original names.`);
  audit.approvedFixKeys = new Set(chosen.map(fixKey));
  if (impact.breaking) {
    const n = impact.count;
    setText($('confirm-ack-text'), `I understand this will break ${groupDigits(n)} XREF ${plural(n, 'reference', 'references')} — I’ll re-link ${plural(n, 'it', 'them')} in my CAD app, or Undo.`);
    show($('confirm-ack'), true);
    yes.disabled = true;
    $('confirm-ack-box').focus();
  } else {
    yes.disabled = false;
    yes.focus();
  }
}

function showAppliedBar(applied, notes) {
  setText($('applied-msg'), `${groupDigits(applied)} ${plural(applied, 'file', 'files')} renamed to match the standard.`);
  setText($('applied-sub'), `Recorded in the change log — individually reversible.${notes}`);
  hideApplyError();
  show($('applied-bar'), true);
}

function refreshHistory() {
  const load = viewHook('history', 'refresh');
  if (load) Promise.resolve().then(load).catch((e) => console.error('history:', e));
}

export async function doApply() {
  const chosen = selectedFixes();
  const keys = new Set(chosen.map(fixKey));
  if (!sameKeySet(keys, audit.approvedFixKeys)) {
    audit.approvedFixKeys = null;
    await askConfirm();
    return;
  }
  audit.approvedFixKeys = null;
  show($('confirm'), false);
  show($('confirm-ack'), false);
  setStatus('Applying…');
  let result;
  try {
    result = await invoke('apply_renames', { items: chosen.map((p) => ({ old_path: p.path, new_name: p.new_name })) });
  } catch (error) {
    setStatus('Couldn’t apply — your files are unchanged.');
    refreshCounts();
    updateSelectionUI();
    showApplyError('Couldn’t apply the renames — nothing was changed. Your files are exactly as they were.', error, () => doApply());
    return;
  }
  const r = result || {};
  audit.lastBatchId = Number(r.batch_id) || 0;
  const applied = Number(r.applied) || 0;
  const skipped = Number(r.skipped) || 0;
  for (const p of chosen) { delete p.blocked; delete p.blockNote; }
  const { matched, unmatched } = skipped > 0 ? matchSkips(chosen, r.messages) : { matched: new Map(), unmatched: [] };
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
  const countsAgree = unnamed.length === applied;
  if (countsAgree) {
    const gone = new Set(unnamed.map((p) => p.path));
    replaceProposals(audit.proposals.filter((p) => !gone.has(p.path)));
    for (const p of unnamed) setSelected(p, false);
  }
  refreshTypeFilter();
  refreshCounts();
  renderList();
  updateSelectionUI();
  const remain = audit.proposals.length > 0;
  show($('results-head'), remain);
  show($('results-toolbar'), remain);

  const reviews = audit.proposals.filter((p) => p.status === 'review').length;
  const reviewNote = reviews > 0
    ? ` ${groupDigits(reviews)} ${plural(reviews, 'file still needs', 'files still need')} review — use “Rename…” to fix ${plural(reviews, 'it', 'those')} by hand.` : '';
  let skipNote = skipped > 0 ? ` ${groupDigits(skipped)} skipped — see the flagged ${plural(skipped, 'row', 'rows')} below.` : '';
  if (!countsAgree || unmatched.length > 0) {
    const listed = unmatched.length > 0 ? ` (${unmatched.join('; ')})` : '';
    skipNote += ` Not every skip could be matched to a row${listed} — scan again to see where each file stands.`;
  }
  if (applied > 0) {
    show($('result'), false);
    showAppliedBar(applied, skipNote + reviewNote);
  } else {
    show($('applied-bar'), false);
    setText($('result'), `No files renamed.${skipNote}${reviewNote}`);
    show($('result'), true);
  }
  setStatus('Done.');
  refreshHistory();
}

export async function doUndo() {
  if (!audit.lastBatchId) return;
  setStatus('Undoing…');
  let result;
  try {
    result = await invoke('rollback_batch', { id: audit.lastBatchId });
  } catch (error) {
    setStatus('Couldn’t undo — the batch is still applied.');
    showApplyError('Couldn’t undo this batch — the renames are still applied. You can try again, or find the batch in History.', error, () => doUndo());
    return;
  }
  show($('applied-bar'), false);
  const restored = Number(result && result.applied) || 0;
  const skipped = Number(result && result.skipped) || 0;
  const skipNote = undoSkipNote(skipped, result && result.messages);
  if ($('results-head').hidden) {
    setAuditState('Undo complete', `${groupDigits(restored)} ${plural(restored, 'file was', 'files were')} restored to ${plural(restored, 'its', 'their')} original ${plural(restored, 'name', 'names')}.${skipNote} Scan again to re-check the folder.`, true);
    showRescanOffer();
  } else {
    const done = skipped > 0
      ? `↩ Undid ${groupDigits(restored)} of ${groupDigits(restored + skipped)} renames.`
      : `↩ Undid ${groupDigits(restored)} ${plural(restored, 'rename', 'renames')}.`;
    setText($('result'), `${done}${skipNote} Scan again to re-check the folder.`);
    show($('result'), true);
  }
  audit.lastBatchId = 0;
  setStatus(skipped > 0
    ? `Restored ${groupDigits(restored)} of ${groupDigits(restored + skipped)}; ${groupDigits(skipped)} skipped. Scan again to re-check the folder.`
    : 'Restored. Scan again to re-check the folder.');
  refreshHistory();
}

// History undid a batch: when it is the one this view last applied, its Undo bar goes.
function forgetBatch(id) {
  if (audit.lastBatchId === id) {
    audit.lastBatchId = 0;
    show($('applied-bar'), false);
  }
}

export function wireApply() {
  $('apply').addEventListener('click', () => askConfirm());
  $('confirm-yes').addEventListener('click', () => doApply());
  $('confirm-no').addEventListener('click', () => cancelConfirm());
  $('confirm-ack-box').addEventListener('change', () => {
    const on = $('confirm-ack-box').checked;
    $('confirm-yes').disabled = !on;
    if (on) $('confirm-yes').focus();
  });
  $('applied-undo').addEventListener('click', () => doUndo());
  $('apply-error-retry').addEventListener('click', () => {
    const action = retryAction;
    hideApplyError();
    if (action) action();
  });
  $('apply-error-dismiss').addEventListener('click', () => hideApplyError());
  on('batch-undone', (detail) => forgetBatch(detail && detail.id));
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey)) return;
    if (currentView() !== 'audit' || anyModalOpen()) return;
    if ($('actions').hidden || $('apply').disabled || $('audit-results').hidden) return;
    event.preventDefault();
    askConfirm();
  });
}
