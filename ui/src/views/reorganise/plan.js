// The dry run: the shared folder planned under the builder's layout, its outcome painted (the
// empty faces, the counts, the trees), and what a new folder or a return to the view does.
import { setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { folder } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { chooseActiveFolder, focusViewHeading } from '../../frame/shell.js';
import { focusLost } from '../../kit/focus.js';
import { ro, gates } from './state.js';
import { ui, RO_EMPTY_TITLE } from './build.js';
import { inPlaceText, reorgCountLine } from './logic.js';
import { subLine, paintPlanLine, showEmpty, showResults, clearTrees } from './faces.js';
import { drawTrees, paintSelection } from './selection.js';
import { hideBatch, forgetBatch } from './apply.js';
import { editorLayoutName, readLayout, refreshBuilderStandard } from './builder.js';

function hideStrips() {
  for (const node of [ui.actions, ui.working, ui.head, ui.blockedNote]) show(node, false);
  hideBatch();
}

export function emptyAction() {
  if (folder()) reorgPreview();
  else chooseActiveFolder();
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
  ro.layoutName = layout.name;
  subLine('previewing…');
  const ticket = gates.plan.next();
  let plan;
  try {
    plan = await invoke('plan_reorg', { path, ruleset: standardInUse(), layout });
  } catch (error) {
    if (!gates.plan.isCurrent(ticket) || folder() !== path) return;
    showEmpty('Couldn’t preview moves', `Try previewing again — ${error}`);
    return;
  }
  // A reply for an older request, or for a folder no longer shared, is dropped.
  if (!gates.plan.isCurrent(ticket) || folder() !== path) return;
  paintPlan(plan || {});
}

function paintPlan(plan) {
  ro.plans = Array.isArray(plan.plans) ? plan.plans : [];
  ro.root = typeof plan.root === 'string' ? plan.root : '';
  const total = Number(plan.total) || 0;
  const moving = ro.plans.filter((p) => p.moves).length;
  if (total === 0) {
    showEmpty('No files to reorganize', `No files found in ${ro.root || 'that folder'}.`);
    return;
  }
  if (moving === 0) {
    showEmpty('Everything is already in place', inPlaceText(total, editorLayoutName()), { tick: true });
    return;
  }
  showResults();
  ro.inPlace = total - moving;
  drawTrees();
  paintPlanLine();
  const movable = ro.trees.movable.length;
  show(ui.head, true);
  show(ui.blockedNote, ro.trees.blocked > 0);
  show(ui.selectAllWrap, movable > 0);
  show(ui.actions, movable > 0);
  show(ui.collapse, ro.trees.now.folders.size > 0 || ro.trees.after.folders.size > 0);
  setText(ui.collapse, 'Collapse all');
  setText(ui.count, reorgCountLine({
    movable, newFolders: ro.trees.newFolders.size, blocked: ro.trees.blocked, overLong: ro.trees.overLong,
  }));
  paintSelection();
}

export function resetReorgView() {
  gates.plan.cancel();
  ro.plans = [];
  ro.root = '';
  ro.layoutName = '';
  ro.sel = new Set();
  forgetBatch();
  hideStrips();
  clearTrees();
  showEmpty(RO_EMPTY_TITLE);
}

export async function refreshReorgView() {
  refreshBuilderStandard();
  if (ro.root && folder() === ro.root && ro.plans.length > 0 && ro.trees) {
    subLine();
    return;
  }
  if (folder() !== ro.root) {
    resetReorgView();
    return;
  }
  if (ui.results.hidden) showEmpty(ui.emptyTitle.textContent || RO_EMPTY_TITLE);
}
