// Looking for duplicates in the shared folder: the empty faces, the search with its options,
// the report painted, and what a new folder or a return to the view does.
import { el, setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { folder, samePath } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { chooseActiveFolder, focusViewHeading } from '../../frame/shell.js';
import { tellSetAside } from '../../frame/set_aside.js';
import { focusLost } from '../../kit/focus.js';
import { state } from './state.js';
import { emptySub } from './build.js';
import { highGroupCount, archiveButtonTitle, hiddenLine, examinedLine, noGroupsLine } from './logic.js';
import { newCards, clearCards } from './cards.js';
import { hidePreview, forgetArchive } from './archive.js';

// `choose`: the way on is to choose a folder (none is chosen, or the one chosen is gone).
export function paintEmpty(title = 'Find duplicate files', sub = null, { choose = !folder() } = {}) {
  show(state.ui.results, false);
  state.ui.emptyFace.show(title, sub === null ? emptySub() : sub);
  state.choose = choose;
  setText(state.ui.emptyAction, choose ? 'Choose folder…' : 'Find duplicates');
}

export function emptyAction() {
  if (folder() && !state.choose) findDuplicates();
  else chooseActiveFolder();
}

// A folder moved, renamed or taken offline since it was chosen: a search again cannot help.
const NOT_FOUND = /^Folder not found: /;

// `keepResult`: the rescan after an archive or its undo keeps the result bar, so the Undo of
// the batch just applied stays in reach; any other search clears it.
export async function findDuplicates({ keepResult = false } = {}) {
  const root = folder();
  if (!root) {
    paintEmpty('Choose a folder to check for duplicates');
    chooseActiveFolder();
    return;
  }
  state.root = root;
  state.ui.emptyFace.hide();
  show(state.ui.results, true);
  setText(state.ui.sub, `${root} · looking for duplicates…`);
  show(state.ui.head, false);
  hidePreview();
  if (!keepResult) state.result.hide();
  clearCards();
  keepFocusInView();
  const options = { cross_extension: state.crossExtension, same_folder_only: state.sameFolderOnly };
  // A reply to an older search, or for a folder no longer shared, paints nothing.
  // A damaged store of hidden groups is told even when a newer search makes this reply stale:
  // the core names the kept file only once.
  const search = () => invoke('find_duplicates', { path: root, ruleset: standardInUse(), options })
    .then((report) => { tellSetAside('dismissed', report); return report; });
  const reply = await state.gates.scan.ask(search, () => samePath(folder(), root));
  if (!reply) return;
  if ('error' in reply) {
    const gone = NOT_FOUND.test(String(reply.error));
    if (gone) paintEmpty('Folder not found', `${reply.error}. It may have been moved, renamed or taken offline — choose it where it is now.`, { choose: true });
    else paintEmpty('Couldn’t check for duplicates', String(reply.error));
    keepFocusInView();
    return;
  }
  paintReport(reply.value || {});
  keepFocusInView();
}

// The control that held the focus was hidden or drawn away (the empty face's button, a card
// of the old report, a button of the closed confirmation): the view's heading takes it, so
// the keyboard stays in the view rather than falling to the page.
export function keepFocusInView() {
  if (focusLost()) focusViewHeading('duplicates');
}

function paintReport(report) {
  state.groups = Array.isArray(report.duplicates) ? report.duplicates.filter((g) => Array.isArray(g.members) && g.members.length > 0) : [];
  const total = Number(report.total) || 0;
  const dismissed = Number(report.dismissed) || 0;
  show(state.ui.options, true);
  setText(state.ui.hiddenText, dismissed > 0 ? hiddenLine(dismissed) : '');
  show(state.ui.hidden, dismissed > 0);
  setText(state.ui.sub, examinedLine(state.root, total, report.unreadable));
  if (state.groups.length === 0) {
    state.keepers = [];
    show(state.ui.head, false);
    state.ui.list.replaceChildren(el('p', { className: 'dup-none' }, noGroupsLine(total)));
    return;
  }
  show(state.ui.head, true);
  state.ui.archive.disabled = highGroupCount(state.groups) === 0;
  state.ui.archive.title = archiveButtonTitle(state.groups);
  newCards();
}

export function resetDuplicatesView() {
  state.gates.scan.cancel();
  state.groups = [];
  state.keepers = [];
  state.root = '';
  forgetArchive();
  hidePreview();
  clearCards();
  show(state.ui.head, false);
  show(state.ui.options, false);
  show(state.ui.hidden, false);
  state.result.hide();
  paintEmpty();
}

export async function refreshDupView() {
  const shared = folder();
  if (samePath(shared, state.root) && state.groups.length > 0) return;
  if (!samePath(shared, state.root)) {
    resetDuplicatesView();
    return;
  }
  if (state.ui.results.hidden) paintEmpty();
}
