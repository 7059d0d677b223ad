// The folder trees of the Reorganize view and of the layout builder's preview: a branch draws
// its folders, then its files, each up to its cap, with a "Show more" row that draws the rest
// in place. The caps only limit drawing: the selection lives in a set, so hidden movers stay
// selected and counted.
import { el, icon } from '../../kit/dom.js';
import { linkNames, planWhy, planBrief, planDetail, planReasonName } from '../../kit/refusal_words.js';
import {
  boxState, branchSlices, fileCount, originText, showMoreLabel, subtreeMovers, RO_FOLDER_CAP, RO_FILE_CAP, RO_TREE_FILES,
} from './logic.js';

const LONG_PATH_TIP = 'This target path exceeds the Windows 260-character limit. The move will apply, but some CAD apps may not be able to open the file at that path. Consider a shorter layout or folder names.';
// A skipped row's badge names its reason; the reason in full is its hover text and is said
// once in the line over the trees (skippedNotes), so the row keeps its width for the name.

// The trees' icons, each drawn once and copied for every row: a tree draws hundreds of rows,
// and making a drawing costs far more than copying one.
const drawnIcons = new Map();
function rowIcon(name, className) {
  const key = `${name} ${className}`;
  if (!drawnIcons.has(key)) drawnIcons.set(key, icon(name, className));
  return drawnIcons.get(key).cloneNode(true);
}

// Sets a tri-state box from the selection.
export function syncFolderBox(input, node, selection) {
  const state = boxState(node, selection);
  input.checked = state === 'all';
  input.indeterminate = state === 'some';
}

function fileRow(leaf, ctx) {
  const arriving = ctx.kind === 'after' && leaf.state === 'arriving';
  let lead;
  if (arriving) {
    lead = el('input', {
      type: 'checkbox',
      className: 'ro-check',
      checked: ctx.selection.has(leaf.oldPath),
      aria: { label: `Move ${leaf.name}` },
      on: { change: (event) => ctx.onFileToggle(leaf.oldPath, event.target.checked) },
    });
    ctx.fileBoxes.push({ input: lead, oldPath: leaf.oldPath });
  } else {
    lead = el('span', { className: 'ro-gap', aria: { hidden: 'true' } });
  }
  // The name comes first and whole; what follows it (the origin, the badges) goes on beside
  // it while there is room and below it when there is not.
  const text = el('span', { className: 'ro-file-text' }, el('span', { className: 'ro-name', title: leaf.name }, leaf.name));
  if (arriving) {
    const from = originText(leaf.from);
    // The arrow is drawn by the sheet: the text is the folder alone, whole in the hover text.
    text.append(el('span', { className: 'ro-origin', title: `Moving from ${from}` }, from));
    if (leaf.overLong) text.append(el('span', { className: 'badge ro-badge', title: LONG_PATH_TIP }, 'path too long'));
  }
  if (leaf.state === 'blocked' && ctx.kind !== 'preview') {
    const why = planWhy(leaf.reason, { links: leaf.links, root: ctx.root });
    text.append(el('span', { className: 'badge ro-badge', title: why }, planReasonName(leaf.reason)));
    // The link the move would leave leading nowhere is named on the row itself: the user
    // decides by it whether to move the link too or leave the drawing.
    if (leaf.links && leaf.links.length > 0) {
      text.append(el('span', { className: 'ro-link-note', title: why }, `${linkNames(leaf.links, ctx.root)} ${leaf.links.length === 1 ? 'leads' : 'lead'} here`));
    }
  }
  const row = el('div', { className: `ro-row ro-file is-${leaf.state}`, role: 'treeitem' },
    lead, rowIcon('copy', 'icon ro-file-icon'), text);
  return row;
}

// The line over the trees for the skipped rows: each reason the plan gives, its name as the
// rows' badge shows it and what it means: in full for one reason, in a few words for several
// so that the line stays one line over the trees (the hover text says each in full).
// `reasons` is buildReorgTrees's.
export function skippedNotes(reasons) {
  const brief = reasons.size > 1;
  return [...reasons.keys()].map((reason) => el('span', { className: 'ro-blocked-reason', title: planWhy(reason) },
    el('span', { className: 'badge' }, planReasonName(reason)), ` ${brief ? planBrief(reason) : `${planDetail(reason)}.`}`));
}

function folderRow(node, ctx) {
  const children = el('div', { className: 'ro-children', role: 'group' });
  const toggle = el('button', {
    type: 'button',
    className: 'ro-disclosure',
    aria: { expanded: 'true' },
    on: {
      click: () => {
        const open = toggle.getAttribute('aria-expanded') !== 'true';
        toggle.setAttribute('aria-expanded', String(open));
        children.hidden = !open;
      },
    },
  },
  el('span', { className: 'ro-chevron', aria: { hidden: 'true' } }, '▾'),
  rowIcon('folder', 'icon ro-folder-icon'),
  el('span', { className: 'ro-name', title: node.path }, node.name));
  if (ctx.kind === 'after' && ctx.newFolders.has(node.path)) toggle.append(el('span', { className: 'ro-chip' }, 'new'));
  toggle.append(el('span', { className: 'ro-count' }, String(fileCount(node))));

  let lead = el('span', { className: 'ro-gap', aria: { hidden: 'true' } });
  if (ctx.kind === 'after' && subtreeMovers(node).length > 0) {
    lead = el('input', {
      type: 'checkbox',
      className: 'ro-check',
      aria: { label: `Select every move under ${node.path}` },
      on: { change: (event) => ctx.onFolderToggle(node, event.target.checked) },
    });
    syncFolderBox(lead, node, ctx.selection);
    ctx.folderBoxes.push({ input: lead, node });
  }
  const tinted = ctx.kind === 'preview' && ctx.parked && node.name === ctx.parked;
  const row = el('div', { className: `ro-row ro-folder${tinted ? ' is-fallback' : ''}`, role: 'treeitem' }, lead, toggle);
  renderBranch(children, node, ctx);
  return el('div', { className: 'ro-branch' }, row, children);
}

function moreRow(items, kind, draw, container) {
  const button = el('button', {
    type: 'button',
    className: 'btn ghost small ro-more',
    on: {
      click: () => {
        const drawn = items.map(draw);
        button.replaceWith(...drawn);
      },
    },
  }, showMoreLabel(items.length, kind));
  container.append(button);
}

// Draws `node`'s folders and files into `container`. ctx: kind ('now', 'after', 'preview'),
// selection, newFolders, parked (the preview's fallback folder), onFolderToggle,
// onFileToggle, the lists folderBoxes and fileBoxes that collect the drawn boxes, and
// `budget`: how many more file rows the tree draws at first. Once it is spent, a folder's
// files wait behind its "Show more" row: what a tree costs to draw stays bounded on a share of
// thousands of files, while every folder, with its count, is there from the start.
function renderBranch(container, node, ctx) {
  const { folders, moreFolders } = branchSlices(node);
  for (const child of folders) container.append(folderRow(child, ctx));
  if (moreFolders.length > 0) moreRow(moreFolders, 'folder', (child) => folderRow(child, ctx), container);
  const { files, moreFiles } = branchSlices(node, RO_FOLDER_CAP, Math.min(RO_FILE_CAP, ctx.budget.files));
  ctx.budget.files -= files.length;
  for (const leaf of files) container.append(fileRow(leaf, ctx));
  if (moreFiles.length > 0) moreRow(moreFiles, 'file', (leaf) => fileRow(leaf, ctx), container);
}

// A whole tree: its root row, then the branch, drawing at most RO_TREE_FILES file rows at first.
export function renderTree(root, rootLabel, ctx) {
  const tree = el('div', { className: 'ro-tree', role: 'tree' });
  tree.append(el('div', { className: 'ro-row ro-root' }, rowIcon('folder', 'icon ro-folder-icon'), el('span', { className: 'ro-name' }, rootLabel)));
  const body = el('div', { className: 'ro-children' });
  renderBranch(body, root, { ...ctx, budget: { files: RO_TREE_FILES } });
  tree.append(body);
  return tree;
}

// Opens or closes every folder under `container`; returns whether any was open before.
export function anyFolderOpen(container) {
  return container.querySelector('.ro-disclosure[aria-expanded="true"]') !== null;
}

export function setAllFolders(container, open) {
  for (const toggle of container.querySelectorAll('.ro-disclosure')) {
    toggle.setAttribute('aria-expanded', String(open));
    const children = toggle.closest('.ro-branch')?.querySelector(':scope > .ro-children');
    if (children) children.hidden = !open;
  }
}
