// The Reorganize view: a dry run of the shared folder under the layout in the builder, the
// "Now" and "After" trees, the selection, the XREF check and confirmation, the journalled
// move batch and its undo.
import { $, el, icon, setText, show } from '../../kit/dom.js';
import { plural, groupDigits, countText, baseName } from '../../kit/format.js';
import { requestGate } from '../../kit/requests.js';
import { setStatus } from '../../kit/status.js';
import { invoke } from '../../core/bridge.js';
import { folder, onFolderChange } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { registerView } from '../../core/registry.js';
import { createBatchFlow, resultBar, undoneLine, restoredLine } from '../../frame/batch_flow.js';
import { chooseActiveFolder } from '../../frame/shell.js';
import {
  buildReorgTrees, fileCount, reorgApplyLabel, reorgCountLine, rootName, subtreeMovers,
} from './logic.js';
import { anyFolderOpen, renderTree, setAllFolders, syncFolderBox } from './tree.js';
import { editorLayoutName, openLayoutBuilder, readLayout, refreshBuilderStandard, wireLayoutBuilder } from './builder.js';

export const RO_EMPTY_TITLE = 'Reorganize into a standard folder layout';
const CAUTION = 'Relocating a drawing can break reference links in files that point to it by path. Dravolint moves files on disk and never edits other CAD files’ contents, so it can’t auto-update those links. Preview every move, and use Undo if a move breaks a link.';
const SAFETY = ' Every move is logged and reversible — Undo restores the original locations.';

// The state of the view (in memory only).
const ro = {
  plans: [],          // currentReorgPlans
  root: '',           // reorgRoot
  sel: new Set(),     // roSel: selected movers by old_path
  trees: null,
  boxes: { folderBoxes: [], fileBoxes: [] },
};
const planGate = requestGate();

const result = resultBar({ bar: 'ro-result', text: 'ro-result-text', undo: 'ro-undo' });
result.undo.addEventListener('click', () => undoReorg());

// The move batch: the selected moves, checked, confirmed, sent and undone.
const flow = createBatchFlow({
  kind: 'reorg',
  verb: 'moving',
  ids: { bar: 'ro-confirm', msg: 'ro-confirm-msg', ack: 'ro-ack-wrap', ackBox: 'ro-ack', ackText: 'ro-ack-text', yes: 'ro-move-now', no: 'ro-cancel' },
  yesLabel: 'Move now',
  label: 'Confirm the moves',
  root: () => ro.root,
  chosen: () => selectedMoves().map((p) => ({ old_path: p.old_path, new_path: p.new_path, label: baseName(p.old_path) })),
  checking: (items) => `${actionText(items.length)} Checking for XREF references…`,
  message: (items, impact) => `${actionText(items.length)}${impact.brief}${SAFETY}`,
  onCancel: () => show($('ro-actions'), Boolean(ro.trees) && ro.trees.movable.length > 0),
  onApplying: moving,
  onApplied: moved,
  onFailed: moveFailed,
  // A batch undone from History can no longer be undone here.
  onForgotten: () => result.hideUndo(),
});

// What the builder's preview may use of the last dry run.
export function heldDryRun() { return { plans: ro.plans, root: ro.root }; }

function emptySub() {
  return el('span', {}, 'Choose a layout with ', el('b', {}, 'Edit layout…'),
    ', then preview the moves. You’ll approve every move before anything is touched, and every reorg is reversible — recorded in ',
    el('b', {}, 'History'), ', just like renames.');
}

function build(body) {
  body.replaceChildren(
    el('div', { className: 'empty-card', id: 'ro-empty' },
      el('div', { className: 'empty-icon', id: 'ro-empty-icon' }, icon('folders')),
      el('h2', { className: 'empty-title', id: 'ro-empty-title' }, RO_EMPTY_TITLE),
      el('p', { className: 'empty-sub', id: 'ro-empty-sub' }, emptySub()),
      el('div', { className: 'empty-actions' },
        el('button', { type: 'button', className: 'btn primary', id: 'ro-empty-go', on: { click: () => emptyAction() } }, 'Preview moves'),
        el('a', { href: '#', className: 'learn-more', dataset: { link: 'reorgHelp' } }, 'Learn more →'))),
    el('div', { className: 'ro-results', id: 'ro-results', hidden: true },
      el('div', { className: 'ro-header' },
        el('p', { className: 'ro-sub', id: 'ro-sub' }),
        el('div', { className: 'ro-header-actions' },
          el('button', { type: 'button', className: 'btn ghost', id: 'ro-edit-layout', on: { click: () => openLayoutBuilder($('ro-edit-layout')) } }, 'Edit layout…'),
          el('button', { type: 'button', className: 'btn ghost', id: 'ro-rescan', on: { click: () => reorgPreview() } }, 'Rescan'))),
      el('p', { className: 'ro-caution', id: 'ro-caution' }, el('b', {}, 'Moving files can break XREFs too.'), ` ${CAUTION}`),
      el('div', { className: 'ro-actions', id: 'ro-actions', hidden: true },
        el('button', { type: 'button', className: 'btn primary', id: 'ro-apply', on: { click: () => askReorgConfirm() } }, 'Apply'),
        el('span', { className: 'ro-note' }, 'Preview below. Nothing moves until you confirm.')),
      flow.bar,
      result.node,
      el('div', { className: 'ro-working', id: 'ro-working', role: 'status', hidden: true },
        el('span', { className: 'spinner', aria: { hidden: 'true' } }), el('span', { id: 'ro-working-text' })),
      el('div', { className: 'ro-head', id: 'ro-head', hidden: true },
        el('label', { className: 'ro-select-all', id: 'ro-select-all-wrap' },
          el('input', { type: 'checkbox', id: 'ro-select-all', on: { change: (e) => selectAll(e.target.checked) } }), ' Select all'),
        el('span', { className: 'ro-count', id: 'ro-count' }),
        el('button', { type: 'button', className: 'btn ghost small', id: 'ro-collapse', on: { click: () => toggleCollapse() } }, 'Collapse all'),
        el('span', { className: 'ro-legend' },
          el('span', { className: 'ro-key is-arriving' }, 'moving'),
          el('span', { className: 'ro-key is-stay' }, 'in place'),
          el('span', { className: 'ro-key is-blocked' }, 'blocked'))),
      el('div', { className: 'ro-trees', id: 'ro-trees' })));
}

function subLine(extra = '') {
  const name = editorLayoutName();
  const standard = standardInUse()?.name?.trim?.() || '';
  const base = `${folder() || '(no folder)'} · layout “${name || 'this layout'}” · ${standard || 'the active standard'}`;
  setText($('ro-sub'), extra ? `${base} · ${extra}` : base);
}

function hideStrips() {
  for (const id of ['ro-actions', 'ro-working', 'ro-head']) show($(id), false);
  result.hide();
  flow.cancel();
}

function clearTrees() {
  ro.trees = null;
  ro.boxes = { folderBoxes: [], fileBoxes: [] };
  $('ro-trees').replaceChildren();
}

// The empty face: a title, a sub-text (text or nodes) and the button for the folder state.
function showEmpty(title, sub = emptySub(), { tick = false } = {}) {
  show($('ro-results'), false);
  show($('ro-empty'), true);
  setText($('ro-empty-title'), title);
  setText($('ro-empty-sub'), sub);
  setText($('ro-empty-icon'), icon(tick ? 'check' : 'folders'));
  $('ro-empty-icon').classList.toggle('is-done', tick);
  setText($('ro-empty-go'), folder() ? 'Preview moves' : 'Choose folder…');
}

function showResults() {
  show($('ro-empty'), false);
  show($('ro-results'), true);
}

function emptyAction() {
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
  subLine('previewing…');
  const ticket = planGate.next();
  let plan;
  try {
    plan = await invoke('plan_reorg', { path, ruleset: standardInUse(), layout: readLayout() });
  } catch (error) {
    if (!planGate.isCurrent(ticket) || folder() !== path) return;
    showEmpty('Couldn’t preview moves', `Try previewing again — ${error}`);
    return;
  }
  // A reply for an older request, or for a folder no longer shared, is dropped.
  if (!planGate.isCurrent(ticket) || folder() !== path) return;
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
    const name = editorLayoutName() || 'this layout';
    showEmpty('Everything is already in place',
      `All ${countText(total, 'file', 'files')} are already in the right folders for “${name}”.`, { tick: true });
    return;
  }
  showResults();
  subLine(`${groupDigits(total - moving)} already in place`);
  renderReorgList();
  const movable = ro.trees.movable.length;
  show($('ro-head'), true);
  show($('ro-select-all-wrap'), movable > 0);
  show($('ro-actions'), movable > 0);
  const hasFolders = ro.trees.now.folders.size > 0 || ro.trees.after.folders.size > 0;
  show($('ro-collapse'), hasFolders);
  setText($('ro-collapse'), 'Collapse all');
  setText($('ro-count'), reorgCountLine({
    movable, newFolders: ro.trees.newFolders.size, blocked: ro.trees.blocked, overLong: ro.trees.overLong,
  }));
  updateReorgSelectionUI();
}

function column(title, root, kind) {
  const ctx = {
    kind,
    selection: ro.sel,
    newFolders: ro.trees.newFolders,
    folderBoxes: ro.boxes.folderBoxes,
    fileBoxes: ro.boxes.fileBoxes,
    onFolderToggle: (node, checked) => {
      for (const m of subtreeMovers(node)) { if (checked) ro.sel.add(m); else ro.sel.delete(m); }
      updateReorgSelectionUI();
    },
    onFileToggle: (oldPath, checked) => {
      if (checked) ro.sel.add(oldPath); else ro.sel.delete(oldPath);
      updateReorgSelectionUI();
    },
  };
  const count = fileCount(root);
  return el('section', { className: `ro-column ro-${kind}`, aria: { label: title } },
    el('div', { className: 'ro-column-head' }, el('h3', {}, title),
      el('span', { className: 'ro-column-count' }, countText(count, 'file', 'files'))),
    renderTree(root, rootName(ro.root), ctx));
}

export function renderReorgList() {
  ro.trees = buildReorgTrees(ro.plans);
  ro.sel = new Set(ro.trees.movable.map((p) => p.old_path));
  ro.boxes = { folderBoxes: [], fileBoxes: [] };
  $('ro-trees').replaceChildren(column('Now', ro.trees.now, 'now'), column('After', ro.trees.after, 'after'));
}

function selectedMoves() {
  if (!ro.trees) return [];
  return ro.trees.movable.filter((p) => ro.sel.has(p.old_path));
}

export function updateReorgSelectionUI() {
  const t = ro.trees ? ro.trees.movable.length : 0;
  const c = selectedMoves().length;
  const apply = $('ro-apply');
  apply.disabled = c === 0;
  setText(apply, reorgApplyLabel(c, t));
  const all = $('ro-select-all');
  all.checked = t > 0 && c === t;
  all.indeterminate = c > 0 && c < t;
  for (const { input, oldPath } of ro.boxes.fileBoxes) input.checked = ro.sel.has(oldPath);
  for (const { input, node } of ro.boxes.folderBoxes) syncFolderBox(input, node, ro.sel);
}

function selectAll(checked) {
  ro.sel.clear();
  if (checked && ro.trees) for (const p of ro.trees.movable) ro.sel.add(p.old_path);
  updateReorgSelectionUI();
}

function toggleCollapse() {
  const trees = $('ro-trees');
  const open = anyFolderOpen(trees);
  setAllFolders(trees, !open);
  setText($('ro-collapse'), open ? 'Expand all' : 'Collapse all');
}

function actionText(n) {
  return `Move ${groupDigits(n)} selected ${plural(n, 'file', 'files')} into the layout’s folders? Empty source folders will be tidied up.`;
}

export async function askReorgConfirm() {
  if (selectedMoves().length === 0) return;
  show($('ro-actions'), false);
  await flow.ask();
}

function working(text) {
  setText($('ro-working-text'), text);
  show($('ro-working'), Boolean(text));
}

function moving(items) {
  working(`Moving ${countText(items.length, 'file', 'files')}…`);
  subLine();
  setText($('ro-sub'), 'Moving…');
  setStatus('Moving…');
}

function moveFailed(error) {
  working('');
  setText($('ro-sub'), `Couldn’t move the files: ${error}`);
  setStatus('Couldn’t move the files.');
  show($('ro-actions'), true);
}

function moved({ applied, skipped }) {
  working('');
  clearTrees();
  show($('ro-head'), false);
  const skipNote = skipped !== 0 ? ` ${groupDigits(skipped)} skipped.` : '';
  result.say(applied > 0 ? `✓ Moved ${countText(applied, 'file', 'files')}.${skipNote}` : `No files moved.${skipNote}`, { canUndo: applied > 0 });
  setText($('ro-sub'), 'Done. Preview again to re-check the folder.');
  setStatus('Done.');
}

async function undoReorg() {
  if (!flow.batchId()) return;
  working('Undoing…');
  setText($('ro-sub'), 'Undoing…');
  let outcome;
  try {
    outcome = await flow.undo();
  } catch (error) {
    working('');
    setText($('ro-sub'), `Couldn’t undo that batch: ${error}`);
    return;
  }
  working('');
  result.say(undoneLine(outcome, 'move', 'moves'));
  setText($('ro-sub'), restoredLine(outcome, 'Preview again to re-check the folder.'));
}

export function resetReorgView() {
  planGate.cancel();
  ro.plans = [];
  ro.root = '';
  ro.sel = new Set();
  flow.forget();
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
  if ($('ro-results').hidden) showEmpty($('ro-empty-title').textContent || RO_EMPTY_TITLE);
}

function wireReorgView() {
  const body = $('reorg-body');
  if (!body) return;
  build(body);
  wireLayoutBuilder({ heldDryRun });
  showEmpty(RO_EMPTY_TITLE);
  onFolderChange(() => setText($('ro-empty-go'), folder() ? 'Preview moves' : 'Choose folder…'));
}

// A fault while building the view must not stop the rest of the page from starting.
try { wireReorgView(); } catch (e) { console.error('reorganize view:', e); }
registerView('reorg', { refresh: refreshReorgView, reset: resetReorgView, run: reorgPreview },
  { label: 'Reorganize', icon: 'folders' });
