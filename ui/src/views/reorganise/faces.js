// What the Reorganize view shows around its trees: the sub-line, the empty faces, the working
// line, and the trees emptied.
import { icon, setText, show } from '../../kit/dom.js';
import { groupDigits } from '../../kit/format.js';
import { folder } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { ro } from './state.js';
import { ui, emptySub } from './build.js';
import { editorLayoutName } from './builder.js';

// The layout named is the one the dry run on screen was planned with, which the builder may
// have changed since; before any dry run it is the builder's.
export function subLine(extra = '') {
  const name = ro.layoutName || editorLayoutName();
  const standard = standardInUse()?.name?.trim?.() || '';
  const base = `${folder() || '(no folder)'} · layout “${name || 'this layout'}” · ${standard || 'the active standard'}`;
  setText(ui.sub, extra ? `${base} · ${extra}` : base);
}

// The sub-line of the dry run on screen, with how many files are already in place.
export function paintPlanLine() {
  subLine(ro.trees ? `${groupDigits(ro.inPlace)} already in place` : '');
}

// The empty face: a title, a sub-text (text or nodes) and the button for the folder state.
export function showEmpty(title, sub = emptySub(), { tick = false } = {}) {
  show(ui.results, false);
  show(ui.empty, true);
  setText(ui.emptyTitle, title);
  setText(ui.emptySub, sub);
  setText(ui.emptyIcon, icon(tick ? 'check' : 'folders'));
  ui.emptyIcon.classList.toggle('is-done', tick);
  paintEmptyGo();
}

export function paintEmptyGo() {
  setText(ui.emptyGo, folder() ? 'Preview moves' : 'Choose folder…');
}

export function showResults() {
  show(ui.empty, false);
  show(ui.results, true);
}

export function working(text) {
  setText(ui.workingText, text);
  show(ui.working, Boolean(text));
}

export function clearTrees() {
  ro.trees = null;
  ro.boxes = { folderBoxes: [], fileBoxes: [] };
  ui.trees.replaceChildren();
}
