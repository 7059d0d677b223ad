// The dry run: the shared folder planned under the builder's layout, its outcome painted (the
// empty faces, the counts, the trees), and what a new folder or a return to the view does.
import { setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { folder, samePath } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { chooseActiveFolder, focusViewHeading } from '../../frame/shell.js';
import { focusLost } from '../../kit/focus.js';
import { unreadableNote } from '../../kit/format.js';
import { state } from './state.js';
import { RO_EMPTY_TITLE } from './build.js';
import { inPlaceText, reorgCountLine, previewFailedText, isFolderGone } from './logic.js';
import { subLine, paintPlanLine, showEmpty, showResults, clearTrees, paintEmptyGo } from './faces.js';
import { drawTrees, paintSelection } from './selection.js';
import { skippedNotes } from './tree.js';
import { hideBatch, forgetBatch } from './apply.js';
import { editorLayoutName, readLayout, refreshBuilderStandard } from './builder.js';

function hideStrips() {
  for (const node of [state.ui.actions, state.ui.working, state.ui.head, state.ui.blockedNote]) show(node, false);
  hideBatch();
}

// A folder the last dry run did not find is chosen anew: previewing it again cannot help.
export function emptyAction() {
  if (folder() && !state.folderGone) {
    reorgPreview();
    return;
  }
  state.folderGone = false;
  paintEmptyGo();
  chooseActiveFolder();
}

export async function reorgPreview() {
  const path = folder();
  if (!path) {
    showEmpty('Choose a folder to reorganize');
    chooseActiveFolder();
    return;
  }
  showResults();
  hideStrips();
  clearTrees();
  // "Preview moves" went with the empty face: the focus lands on the view's heading.
  if (focusLost()) focusViewHeading('reorg');
  const layout = readLayout();
  state.layoutName = layout.name;
  state.plannedWith = { path, layout: JSON.stringify(layout) };
  subLine('previewing…');
  // A reply for an older request, or for a folder no longer shared, is dropped.
  const reply = await state.gates.plan.ask(() => invoke('plan_reorg', { path, ruleset: standardInUse(), layout }), () => samePath(folder(), path));
  if (!reply) return;
  if ('error' in reply) {
    state.folderGone = isFolderGone(reply.error);
    showEmpty('Couldn’t preview moves', previewFailedText(reply.error));
    return;
  }
  state.folderGone = false;
  paintPlan(reply.value || {});
}

// The moment a dry run's answer is taken in, for the page benchmark: what follows it is the
// drawing of the trees, apart from the core's planning before it.
export const PLAN_REPLY_MARK = 'reorg-plan-reply';

function paintPlan(plan) {
  performance.clearMarks(PLAN_REPLY_MARK);
  performance.mark(PLAN_REPLY_MARK);
  state.plans = Array.isArray(plan.plans) ? plan.plans : [];
  state.root = typeof plan.root === 'string' ? plan.root : '';
  // Folders the dry run could not read: their files are in no tree, so the plan is not whole.
  state.unreadable = Number(plan.unreadable) || 0;
  const note = unreadableNote(state.unreadable);
  const total = Number(plan.total) || 0;
  const moving = state.plans.filter((p) => p.moves).length;
  if (total === 0) {
    showEmpty('No files to reorganize', `No files found in ${state.root || 'that folder'}.${note}`);
    return;
  }
  if (moving === 0) {
    showEmpty('Everything is already in place', `${inPlaceText(total, editorLayoutName())}${note}`, { tick: !note });
    return;
  }
  showResults();
  state.inPlace = total - moving;
  drawTrees();
  paintPlanLine();
  const movable = state.trees.movable.length;
  show(state.ui.head, true);
  state.ui.blockedNote.replaceChildren(...skippedNotes(state.trees.reasons));
  show(state.ui.blockedNote, state.trees.blocked > 0);
  show(state.ui.selectAllWrap, movable > 0);
  show(state.ui.actions, movable > 0);
  show(state.ui.collapse, state.trees.now.folders.size > 0 || state.trees.after.folders.size > 0);
  setText(state.ui.collapse, 'Collapse all');
  setText(state.ui.count, reorgCountLine({
    movable, newFolders: state.trees.newFolders.size, blocked: state.trees.blocked, overLong: state.trees.overLong,
  }));
  paintSelection();
}

// The builder took another layout (chosen, loaded, drafted, or edited and closed): a dry run
// on screen for the shared folder is made again under it at once, so the trees never show a
// layout the builder no longer holds.
export function replanForLayout() {
  const planned = state.plannedWith;
  if (!planned || !samePath(folder(), planned.path)) return;
  if (planned.layout === JSON.stringify(readLayout())) return;
  reorgPreview();
}

export function resetReorgView() {
  state.plannedWith = null;
  state.gates.plan.cancel();
  state.plans = [];
  state.root = '';
  state.unreadable = 0;
  state.layoutName = '';
  state.sel = new Set();
  forgetBatch();
  hideStrips();
  clearTrees();
  showEmpty(RO_EMPTY_TITLE);
}

export async function refreshReorgView() {
  refreshBuilderStandard();
  if (state.root && samePath(folder(), state.root) && state.plans.length > 0 && state.trees) {
    subLine();
    return;
  }
  if (!samePath(folder(), state.root)) {
    resetReorgView();
    return;
  }
  if (state.ui.results.hidden) showEmpty(state.faceTitle || RO_EMPTY_TITLE);
}
