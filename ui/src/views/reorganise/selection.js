// The "Now" and "After" trees of a dry run and the selection over them: every movable file
// starts selected; folder boxes select their whole subtree; Select all and Collapse all.
import { el, setText } from '../../kit/dom.js';
import { countText } from '../../kit/format.js';
import { state } from './state.js';
import { buildReorgTrees, fileCount, reorgApplyLabel, rootName, subtreeMovers } from './logic.js';
import { anyFolderOpen, renderTree, setAllFolders, syncFolderBox } from './tree.js';

function column(title, root, kind) {
  const ctx = {
    kind,
    root: state.root,
    selection: state.sel,
    newFolders: state.trees.newFolders,
    folderBoxes: state.boxes.folderBoxes,
    fileBoxes: state.boxes.fileBoxes,
    onFolderToggle: (node, checked) => {
      for (const m of subtreeMovers(node)) { if (checked) state.sel.add(m); else state.sel.delete(m); }
      paintSelection();
    },
    onFileToggle: (oldPath, checked) => {
      if (checked) state.sel.add(oldPath); else state.sel.delete(oldPath);
      paintSelection();
    },
  };
  return el('section', { className: `ro-column ro-${kind}`, aria: { label: title } },
    el('div', { className: 'ro-column-head' }, el('h3', {}, title),
      el('span', { className: 'ro-column-count' }, countText(fileCount(root), 'file', 'files'))),
    renderTree(root, rootName(state.root), ctx));
}

export function drawTrees() {
  state.trees = buildReorgTrees(state.plans);
  state.sel = new Set(state.trees.movable.map((p) => p.old_path));
  state.boxes = { folderBoxes: [], fileBoxes: [] };
  state.ui.trees.replaceChildren(column('Now', state.trees.now, 'now'), column('After', state.trees.after, 'after'));
}

export function selectedMoves() {
  if (!state.trees) return [];
  return state.trees.movable.filter((p) => state.sel.has(p.old_path));
}

export function paintSelection() {
  const t = state.trees ? state.trees.movable.length : 0;
  const c = selectedMoves().length;
  state.ui.apply.disabled = c === 0;
  setText(state.ui.apply, reorgApplyLabel(c, t));
  state.ui.selectAll.checked = t > 0 && c === t;
  state.ui.selectAll.indeterminate = c > 0 && c < t;
  for (const { input, oldPath } of state.boxes.fileBoxes) input.checked = state.sel.has(oldPath);
  for (const { input, node } of state.boxes.folderBoxes) syncFolderBox(input, node, state.sel);
}

export function selectAll(checked) {
  state.sel.clear();
  if (checked && state.trees) for (const p of state.trees.movable) state.sel.add(p.old_path);
  paintSelection();
}

export function toggleCollapse() {
  const open = anyFolderOpen(state.ui.trees);
  setAllFolders(state.ui.trees, !open);
  setText(state.ui.collapse, open ? 'Expand all' : 'Collapse all');
}
