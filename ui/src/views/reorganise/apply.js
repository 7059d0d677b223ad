// The moves of a dry run through the page's batch flow: the XREF check and acknowledgement,
// the move batch, its result and Undo in the view's result bar.
import { setText, show } from '../../kit/dom.js';
import { plural, groupDigits, countText, baseName } from '../../kit/format.js';
import { focusLost } from '../../kit/focus.js';
import { focusViewHeading } from '../../frame/shell.js';
import { createBatchFlow, resultBar, undoneLine, restoredLine } from '../../frame/batch_flow.js';
import { state } from './state.js';
import { paintPlanLine, working, clearTrees } from './faces.js';
import { selectedMoves } from './selection.js';

const SAFETY = ' Every move is logged and reversible — Undo restores the original locations.';

export const result = resultBar({ bar: 'ro-result', text: 'ro-result-text', undo: 'ro-undo' });

function actionText(n) {
  return `Move ${groupDigits(n)} selected ${plural(n, 'file', 'files')} into the layout’s folders?`;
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

function moved({ applied, skipped }) {
  working('');
  clearTrees();
  show(state.ui.head, false);
  show(state.ui.blockedNote, false);
  const skipNote = skipped !== 0 ? ` ${groupDigits(skipped)} skipped.` : '';
  result.say(applied > 0 ? `✓ Moved ${countText(applied, 'file', 'files')}.${skipNote}` : `No files moved.${skipNote}`, { canUndo: applied > 0 });
  setText(state.ui.sub, 'Done. Preview again to re-check the folder.');
  // The confirm bar that had the focus is gone: it goes to Undo, else to the view's heading.
  if (!focusLost()) return;
  if (applied > 0) result.undo.focus();
  else focusViewHeading('reorg');
}

const flow = createBatchFlow({
  kind: 'reorg',
  verb: 'moving',
  ids: { bar: 'ro-confirm', msg: 'ro-confirm-msg', ack: 'ro-ack-wrap', ackBox: 'ro-ack', ackText: 'ro-ack-text', yes: 'ro-move-now', no: 'ro-cancel' },
  yesLabel: 'Move now',
  label: 'Confirm the moves',
  root: () => state.root,
  chosen: () => selectedMoves().map((p) => ({ old_path: p.old_path, new_path: p.new_path, label: baseName(p.old_path) })),
  checking: (items) => ({ headline: actionText(items.length), detail: `${TIDY} Checking for XREF references…` }),
  message: (items, impact) => ({ headline: actionText(items.length), detail: `${TIDY}${impact.brief}${SAFETY}` }),
  onCancel: () => {
    show(state.ui.actions, Boolean(state.trees) && state.trees.movable.length > 0);
    if (focusLost() && !state.ui.actions.hidden) state.ui.apply.focus();
  },
  onApplying: moving,
  onApplied: moved,
  onFailed: moveFailed,
  // A batch undone from History can no longer be undone here.
  onForgotten: () => result.hideUndo(),
});

export const confirmBar = flow.bar;

export async function askReorgConfirm() {
  if (selectedMoves().length === 0) return;
  show(state.ui.actions, false);
  // A failure of an earlier attempt no longer applies to this one.
  paintPlanLine();
  await flow.ask();
}

// One undo at a time: a second click while the first runs would send the batch again.
async function undoReorg() {
  if (!flow.batchId() || state.undoing) return;
  working('Undoing…');
  setText(state.ui.sub, 'Undoing…');
  state.undoing = true;
  let outcome;
  try {
    outcome = await flow.undo();
  } catch (error) {
    working('');
    setText(state.ui.sub, `Couldn’t undo that batch: ${error}`);
    return;
  } finally {
    state.undoing = false;
  }
  working('');
  // The line of the move is replaced, not added to: "Done." and "Moved" no longer hold.
  result.say(undoneLine(outcome, 'move', 'moves'));
  setText(state.ui.sub, restoredLine(outcome, 'Preview again to re-check the folder.'));
  if (focusLost()) focusViewHeading('reorg');
}

// The strips of an earlier run go: the confirm bar, and the result unless it is kept.
export function hideBatch() {
  result.hide();
  flow.cancel();
}

// A new folder: the last batch is undone from History from now on.
export function forgetBatch() {
  flow.forget();
}

export function wireApply() {
  result.undo.addEventListener('click', () => undoReorg());
}
