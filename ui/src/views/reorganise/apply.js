// The moves of a dry run through the page's batch flow: the XREF check and acknowledgement,
// the move batch, its result and Undo in the view's result bar. The flow and the bar are made
// when the view starts (makeApply) and kept in `state`.
import { setText, show } from '../../kit/dom.js';
import { plural, groupDigits, countText, baseName } from '../../kit/format.js';
import { focusLost } from '../../kit/focus.js';
import { focusViewHeading } from '../../frame/shell.js';
import { currentView } from '../../core/registry.js';
import { createBatchFlow, resultBar } from '../../frame/batch_flow.js';
import { restoredLine } from '../../frame/batch_outcome.js';
import { state } from './state.js';
import { paintPlanLine, working, clearTrees } from './faces.js';
import { selectedMoves } from './selection.js';
import { movedReport, movesUndoneReport, mixedTopFolders, mixedTopFoldersText } from './logic.js';

const SAFETY = ' Every move is logged and reversible — Undo restores the original locations.';

function actionText(n) {
  return `Move ${groupDigits(n)} selected ${plural(n, 'file', 'files')} into the layout’s folders?`;
}

// Said at the confirmation when the layout pours several top-level folders (projects) into
// one folder per type: the moves sent, under the layout they were planned with.
function mixedNote(items) {
  const sent = new Set(items.map((item) => item.old_path));
  const n = mixedTopFolders(JSON.parse(state.plannedWith?.layout || '{}'), state.plans.filter((p) => sent.has(p.old_path)));
  return n > 0 ? ` ${mixedTopFoldersText(n)}` : '';
}

const TIDY = ' Empty source folders will be tidied up.';

// Every outcome is said beside the controls that caused it (the sub-line, the result bar),
// never in the page's status line, where an older word would outlive the next outcome.
function moving(items) {
  working(`Moving ${countText(items.length, 'file', 'files')}…`);
  setText(state.ui.sub, 'Moving…');
}

function moveFailed(error) {
  working('');
  setText(state.ui.sub, `Couldn’t move the files: ${error}`);
  show(state.ui.actions, true);
  if (focusLost()) state.ui.apply.focus();
}

function moved(outcome, sent) {
  working('');
  // The outcome stands in the trees' place until the user previews again.
  state.plannedWith = null;
  clearTrees();
  show(state.ui.head, false);
  show(state.ui.blockedNote, false);
  const applied = outcome.applied;
  state.result.report(movedReport(outcome, sent, state.root), { canUndo: applied > 0 });
  // The line over the outcome agrees with it: no "Done." over a batch that moved nothing.
  setText(state.ui.sub, applied > 0 ? 'Done. Preview again to re-check the folder.' : 'Nothing was moved. Preview again to re-check the folder.');
  // The confirm bar that had the focus is gone: it goes to the outcome's headline, never to
  // Undo, which a second Enter would press.
  if (focusLost() && !state.result.focus()) focusViewHeading('reorg');
}

// Stopped after some files moved: the headline is the answer's, the plan no longer tells
// where the files are (its trees go, as after any batch), and Undo opens the batch's undo
// preview.
function movesStopped(stopped) {
  working('');
  state.plannedWith = null;
  clearTrees();
  show(state.ui.head, false);
  show(state.ui.blockedNote, false);
  state.result.report({ headline: stopped.headline, detail: stopped.detail, look: 'partial' }, { canUndo: stopped.batchId > 0 });
  setText(state.ui.sub, 'Stopped part-way. Preview again to re-check the folder.');
  if (focusLost() && !state.result.focus()) focusViewHeading('reorg');
}

// The undo this view asked for, confirmed in History: its outcome replaces the line of the
// moves ("Done." and "Moved" no longer hold).
function reorgUndone(outcome) {
  working('');
  state.result.report(movesUndoneReport(outcome, state.root));
  setText(state.ui.sub, restoredLine(outcome, 'Preview again to re-check the folder.'));
  // History, where the undo was confirmed, has the focus and tells it there.
  if (currentView() === 'reorg' && focusLost() && !state.result.focus()) focusViewHeading('reorg');
}

// The moves' batch flow and result bar, made once when the view starts; the caller places
// the two bars.
export function makeApply() {
  state.result = resultBar({ bar: 'ro-result', text: 'ro-result-text', undo: 'ro-undo' });
  state.flow = createBatchFlow({
    kind: 'reorg',
    verb: 'moving',
    ids: { bar: 'ro-confirm', msg: 'ro-confirm-msg', ack: 'ro-ack-wrap', ackBox: 'ro-ack', ackText: 'ro-ack-text', yes: 'ro-move-now', no: 'ro-cancel' },
    yesLabel: 'Move now',
    label: 'Confirm the moves',
    root: () => state.root,
    chosen: () => selectedMoves().map((p) => ({ old_path: p.old_path, new_path: p.new_path, label: baseName(p.old_path) })),
    checking: (items) => ({ headline: actionText(items.length), detail: `${mixedNote(items)}${TIDY} Checking for XREF references…` }),
    message: (items, impact) => ({ headline: actionText(items.length), detail: `${mixedNote(items)}${TIDY}${impact.brief}${SAFETY}` }),
    onCancel: () => {
      show(state.ui.actions, Boolean(state.trees) && state.trees.movable.length > 0);
      if (focusLost() && !state.ui.actions.hidden) state.ui.apply.focus();
    },
    onApplying: moving,
    onApplied: moved,
    onFailed: moveFailed,
    onStopped: movesStopped,
    onUndone: reorgUndone,
    // A batch undone from History can no longer be undone here.
    onForgotten: () => state.result.hideUndo(),
  });
  state.result.undo.addEventListener('click', () => state.flow.askUndo());
  return { confirmBar: state.flow.bar, resultBar: state.result.node };
}

export async function askReorgConfirm() {
  if (selectedMoves().length === 0) return;
  show(state.ui.actions, false);
  // A failure of an earlier attempt no longer applies to this one.
  paintPlanLine();
  await state.flow.ask();
}

// The strips of an earlier run go: the confirm bar, and the result unless it is kept.
export function hideBatch() {
  state.result.hide();
  state.flow.cancel();
}

// A new folder: the last batch is undone from History from now on.
export function forgetBatch() {
  state.flow.forget();
}
