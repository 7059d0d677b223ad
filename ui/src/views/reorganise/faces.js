// What the Reorganize view shows around its trees: the sub-line, the empty faces, the working
// line, and the trees emptied.
import { setText, show } from '../../kit/dom.js';
import { groupDigits, unreadableNote } from '../../kit/format.js';
import { folder } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { state } from './state.js';
import { emptySub } from './build.js';
import { editorLayoutName } from './builder.js';

// The layout named is the one the dry run on screen was planned with, which the builder may
// have changed since; before any dry run it is the builder's.
export function subLine(extra = '') {
  const name = state.layoutName || editorLayoutName();
  const standard = standardInUse()?.name?.trim?.() || '';
  const base = `${folder() || '(no folder)'} · layout “${name || 'this layout'}” · ${standard || 'the active standard'}`;
  setText(state.ui.sub, extra ? `${base} · ${extra}` : base);
}

// The sub-line of the dry run on screen, with how many files are already in place.
export function paintPlanLine() {
  subLine(state.trees ? `${groupDigits(state.inPlace)} already in place${unreadableNote(state.unreadable)}` : '');
}

// The empty face: a title, a sub-text (text or nodes) and the button for the folder state;
// `tick` when everything is already in place.
export function showEmpty(title, sub = emptySub(), { tick = false } = {}) {
  state.faceTitle = title;
  show(state.ui.results, false);
  state.ui.emptyFace.show(title, sub, { done: tick });
  paintEmptyGo();
}

export function paintEmptyGo() {
  setText(state.ui.emptyGo, folder() && !state.folderGone ? 'Preview moves' : 'Choose folder…');
}

export function showResults() {
  state.ui.emptyFace.hide();
  show(state.ui.results, true);
}

export function working(text) {
  setText(state.ui.workingText, text);
  show(state.ui.working, Boolean(text));
}

export function clearTrees() {
  state.trees = null;
  state.boxes = { folderBoxes: [], fileBoxes: [] };
  state.ui.trees.replaceChildren();
}
