// The "Now" and "After" trees of a dry run and the selection over them: every movable file
// starts selected; folder boxes select their whole subtree; Select all and Collapse all.
import { el, setText } from '../../kit/dom.js';
import { countText } from '../../kit/format.js';
import { ro } from './state.js';
import { ui } from './build.js';
import { buildReorgTrees, fileCount, reorgApplyLabel, rootName, subtreeMovers } from './logic.js';
import { anyFolderOpen, renderTree, setAllFolders, syncFolderBox } from './tree.js';

function column(title, root, kind) {
  const ctx = {
    kind,
    selection: ro.sel,
    newFolders: ro.trees.newFolders,
    folderBoxes: ro.boxes.folderBoxes,
    fileBoxes: ro.boxes.fileBoxes,
    onFolderToggle: (node, checked) => {
      for (const m of subtreeMovers(node)) { if (checked) ro.sel.add(m); else ro.sel.delete(m); }
      paintSelection();
    },
    onFileToggle: (oldPath, checked) => {
      if (checked) ro.sel.add(oldPath); else ro.sel.delete(oldPath);
      paintSelection();
    },
  };
  return el('section', { className: `ro-column ro-${kind}`, aria: { label: title } },
    el('div', { className: 'ro-column-head' }, el('h3', {}, title),
      el('span', { className: 'ro-column-count' }, countText(fileCount(root), 'file', 'files'))),
    renderTree(root, rootName(ro.root), ctx));
}

export function drawTrees() {
  ro.trees = buildReorgTrees(ro.plans);
  ro.sel = new Set(ro.trees.movable.map((p) => p.old_path));
  ro.boxes = { folderBoxes: [], fileBoxes: [] };
  ui.trees.replaceChildren(column('Now', ro.trees.now, 'now'), column('After', ro.trees.after, 'after'));
}

export function selectedMoves() {
  if (!ro.trees) return [];
  return ro.trees.movable.filter((p) => ro.sel.has(p.old_path));
}

export function paintSelection() {
  const t = ro.trees ? ro.trees.movable.length : 0;
  const c = selectedMoves().length;
  ui.apply.disabled = c === 0;
  setText(ui.apply, reorgApplyLabel(c, t));
  ui.selectAll.checked = t > 0 && c === t;
  ui.selectAll.indeterminate = c > 0 && c < t;
  for (const { input, oldPath } of ro.boxes.fileBoxes) input.checked = ro.sel.has(oldPath);
  for (const { input, node } of ro.boxes.folderBoxes) syncFolderBox(input, node, ro.sel);
}

export function selectAll(checked) {
  ro.sel.clear();
  if (checked && ro.trees) for (const p of ro.trees.movable) ro.sel.add(p.old_path);
  paintSelection();
}

export function toggleCollapse() {
  const open = anyFolderOpen(ui.trees);
  setAllFolders(ui.trees, !open);
  setText(ui.collapse, open ? 'Expand all' : 'Collapse all');
}
