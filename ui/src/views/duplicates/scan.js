// Looking for duplicates in the shared folder: the empty faces, the search with its options,
// the report painted, and what a new folder or a return to the view does.
import { el, setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { folder } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { chooseActiveFolder, focusViewHeading } from '../../frame/shell.js';
import { focusLost } from '../../kit/focus.js';
import { dup, gates } from './state.js';
import { ui, emptySub } from './build.js';
import { highGroupCount, archiveButtonTitle, hiddenLine, examinedLine, noGroupsLine } from './logic.js';
import { newCards, clearCards } from './cards.js';
import { result, hidePreview, forgetArchive } from './archive.js';

export function paintEmpty(title = 'Find duplicate files', sub = null) {
  show(ui.results, false);
  show(ui.empty, true);
  setText(ui.emptyTitle, title);
  setText(ui.emptySub, sub === null ? emptySub() : sub);
  setText(ui.emptyAction, folder() ? 'Find duplicates' : 'Choose folder…');
}

export function emptyAction() {
  if (folder()) findDuplicates();
  else chooseActiveFolder();
}

// `keepResult`: the rescan after an archive or its undo keeps the result bar, so the Undo of
// the batch just applied stays in reach; any other search clears it.
export async function findDuplicates({ keepResult = false } = {}) {
  const root = folder();
  if (!root) {
    paintEmpty('Choose a folder to check for duplicates');
    chooseActiveFolder();
    return;
  }
  const ticket = gates.scan.next();
  dup.root = root;
  show(ui.empty, false);
  show(ui.results, true);
  setText(ui.sub, `${root} · looking for duplicates…`);
  show(ui.head, false);
  hidePreview();
  if (!keepResult) result.hide();
  clearCards();
  keepFocusInView();
  const options = { cross_extension: dup.crossExtension, same_folder_only: dup.sameFolderOnly };
  let report;
  try {
    report = await invoke('find_duplicates', { path: root, ruleset: standardInUse(), options });
  } catch (error) {
    // A reply to an older search, or for a folder no longer shared, paints nothing.
    if (!gates.scan.isCurrent(ticket) || folder() !== root) return;
    paintEmpty('Couldn’t check for duplicates', String(error));
    keepFocusInView();
    return;
  }
  if (!gates.scan.isCurrent(ticket) || folder() !== root) return;
  paintReport(report || {});
  keepFocusInView();
}

// The control that held the focus was hidden or drawn away (the empty face's button, a card
// of the old report, a button of the closed confirmation): the view's heading takes it, so
// the keyboard stays in the view rather than falling to the page.
export function keepFocusInView() {
  if (focusLost()) focusViewHeading('duplicates');
}

function paintReport(report) {
  dup.groups = Array.isArray(report.duplicates) ? report.duplicates.filter((g) => Array.isArray(g.members) && g.members.length > 0) : [];
  const total = Number(report.total) || 0;
  const dismissed = Number(report.dismissed) || 0;
  show(ui.options, true);
  setText(ui.hiddenText, dismissed > 0 ? hiddenLine(dismissed) : '');
  show(ui.hidden, dismissed > 0);
  setText(ui.sub, examinedLine(dup.root, total));
  if (dup.groups.length === 0) {
    dup.keepers = [];
    show(ui.head, false);
    ui.list.replaceChildren(el('p', { className: 'dup-none' }, noGroupsLine(total)));
    return;
  }
  show(ui.head, true);
  ui.archive.disabled = highGroupCount(dup.groups) === 0;
  ui.archive.title = archiveButtonTitle(dup.groups);
  newCards();
}

export function resetDuplicatesView() {
  gates.scan.cancel();
  dup.groups = [];
  dup.keepers = [];
  dup.root = '';
  forgetArchive();
  hidePreview();
  clearCards();
  show(ui.head, false);
  show(ui.options, false);
  show(ui.hidden, false);
  result.hide();
  paintEmpty();
}

export async function refreshDupView() {
  const shared = folder();
  if (shared === dup.root && dup.groups.length > 0) return;
  if (shared !== dup.root) {
    resetDuplicatesView();
    return;
  }
  if (ui.results.hidden) paintEmpty();
}
