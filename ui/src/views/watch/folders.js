// The watched folders: one row per folder with its stop button. The list is a roving list;
// Enter, Delete or Backspace on a row stops watching that folder.
import { el, show } from '../../kit/dom.js';
import { wireRovingList, setTabStop } from '../../kit/roving_list.js';
import { state } from './state.js';
import { folderParts } from '../../core/folder.js';

const rows = () => [...state.ui.folderList.children];

export function focusRowAt(list, index) {
  const all = [...list.children];
  if (all.length === 0) return;
  const row = all[Math.min(index, all.length - 1)];
  setTabStop(all, row);
  row.focus();
}

// onStop(path, index): stop watching the folder of the row at index.
export function wireFolderList(onStop) {
  const list = state.ui.folderList;
  wireRovingList(list, { rows, onEnter: (row) => onStop(row.dataset.path, rows().indexOf(row)) });
  list.addEventListener('keydown', (event) => {
    if (event.key !== 'Delete' && event.key !== 'Backspace') return;
    const row = event.target;
    if (!(row instanceof Element) || row.parentElement !== list) return;
    event.preventDefault();
    onStop(row.dataset.path, rows().indexOf(row));
  });
  list.addEventListener('click', (event) => {
    const button = event.target instanceof Element ? event.target.closest('button') : null;
    if (button) onStop(button.closest('li').dataset.path);
  });
}

// A path too long for its row is cut before the folder's own name, never at its end, so two
// watched folders of one project still read apart; the whole path is in the hover text.
function folderPath(path) {
  const [head, name] = folderParts(path);
  return el('span', { className: 'watch-folder-path', title: path },
    el('span', { className: 'watch-folder-head', title: path }, el('span', {}, head)),
    el('span', { className: 'watch-folder-name', title: path }, name));
}

export function paintFolders(focusAt = -1) {
  const list = state.ui.folderList;
  list.replaceChildren(...state.folders.map((path, i) => el('li', {
    className: 'watch-folder', role: 'option', tabIndex: i === 0 ? 0 : -1, dataset: { path }, title: path,
  },
  folderPath(path),
  state.standardOf.has(path) ? el('span', { className: 'watch-folder-standard' }, `standard: ${state.standardOf.get(path)}`) : null,
  el('button', {
    type: 'button', className: 'icon-btn quiet', title: 'Stop watching this folder', tabIndex: -1,
    aria: { label: `Stop watching ${path}` },
  }, '×'))));
  show(list, state.folders.length > 0);
  if (focusAt >= 0) focusRowAt(list, focusAt);
}
