// The Watch view's DOM, built once into its section: the idle face and the active panel with
// its liveness line, the watched folders and the alerts. `on` holds the handlers.
import { $, el } from '../../kit/dom.js';
import { emptyFace } from '../../kit/empty_face.js';

export function build(on) {
  const body = $('watch-body');
  if (!body) return null;
  const ui = {
    idleAdd: el('button', { type: 'button', className: 'btn primary', id: 'watch-empty-add', on: { click: on.add } }),
    sub: el('p', { className: 'watch-sub', id: 'watch-sub' }),
    add: el('button', { type: 'button', className: 'btn primary small', id: 'watch-add', on: { click: on.add } }, 'Watch this folder'),
    stopAll: el('button', { type: 'button', className: 'btn ghost small', id: 'watch-stop-all', on: { click: on.stopAll } }, 'Stop all'),
    live: el('p', { className: 'watch-live', id: 'watch-live', role: 'status', aria: { live: 'polite' } }),
    folderList: el('ul', {
      className: 'watch-folders', id: 'watch-folders', role: 'listbox',
      aria: { label: 'Watched folders — use the up and down arrow keys to move between folders, Delete to stop watching one' },
    }),
    count: el('span', { className: 'watch-alert-count', id: 'watch-alert-count' }),
    clear: el('button', { type: 'button', className: 'btn ghost small', id: 'watch-clear', on: { click: on.clear } }, 'Clear alerts'),
    capNote: el('p', { className: 'cap-note', id: 'watch-cap-note' }),
    alertList: el('ul', {
      className: 'watch-alerts', id: 'watch-alerts', role: 'listbox',
      aria: { label: 'Live alerts — use the up and down arrow keys to move between alerts, Enter to fix, Delete to dismiss' },
    }),
  };
  const idle = emptyFace({ id: 'watch-empty', icon: 'eye', actions: [ui.idleAdd], help: 'watchHelp' });
  Object.assign(ui, { idleFace: idle, idle: idle.card, idleTitle: idle.title });
  ui.alertHead = el('div', { className: 'watch-alert-head', id: 'watch-alert-head' }, ui.count, ui.clear);
  ui.panel = el('div', { className: 'panel watch-panel', id: 'watch-panel' },
    // The panel's title is the view's one heading, as in the other views whose work sits in a card.
    el('div', { className: 'watch-header' },
      el('div', {}, el('h2', { className: 'panel-title' }, 'Watch'), ui.sub),
      el('div', { className: 'watch-actions' }, ui.add, ui.stopAll)),
    ui.live, ui.folderList, ui.alertHead, ui.capNote, ui.alertList);
  body.replaceChildren(ui.idle, ui.panel);
  return ui;
}
