// The live alerts: the newest first, each with Fix, Reveal and Dismiss. The list is a roving
// list; Enter on a row is Fix, Delete or Backspace dismisses it.
import { el, setText, show } from '../../kit/dom.js';
import { shownPath } from '../../kit/format.js';
import { wireRovingList } from '../../kit/roving_list.js';
import { alertHead, alertLabel, badgeText, capNote } from './logic.js';
import { focusRowAt } from './folders.js';
import { state } from './state.js';

function alertOf(row) {
  const path = row && row.dataset.path;
  return state.alerts.items.find((a) => a.path === path) || null;
}

// on: { fix(alert), reveal(alert), dismiss(alert, index) }; index is where focus goes after.
export function wireAlertList(on) {
  const list = state.ui.alertList;
  const rows = () => [...list.children];
  wireRovingList(list, { rows, onEnter: (row) => row.querySelector('button[data-action="fix"]').click() });
  list.addEventListener('keydown', (event) => {
    if (event.key !== 'Delete' && event.key !== 'Backspace') return;
    const row = event.target;
    if (!(row instanceof Element) || row.parentElement !== list) return;
    const alert = alertOf(row);
    if (!alert) return;
    event.preventDefault();
    on.dismiss(alert, rows().indexOf(row));
  });
  list.addEventListener('click', (event) => {
    if (!(event.target instanceof Element)) return;
    const action = event.target.closest('button[data-action]');
    const alert = action && alertOf(action.closest('li'));
    if (!alert) return;
    if (action.dataset.action === 'fix') on.fix(alert);
    else if (action.dataset.action === 'reveal') on.reveal(alert);
    else if (action.dataset.action === 'dismiss') on.dismiss(alert, -1);
  });
}

function alertRow(alert, first) {
  const fix = el('button', { type: 'button', className: 'btn primary small', tabIndex: -1, dataset: { action: 'fix' } }, 'Fix');
  const reveal = el('button', { type: 'button', className: 'btn ghost small', tabIndex: -1, dataset: { action: 'reveal' } }, 'Reveal');
  const dismiss = el('button', {
    type: 'button', className: 'icon-btn quiet', title: 'Dismiss', tabIndex: -1, dataset: { action: 'dismiss' },
    aria: { label: `Dismiss alert for ${alert.name}` },
  }, '×');
  return el('li', {
    className: `watch-alert watch-alert-${alert.status}`, role: 'option', tabIndex: first ? 0 : -1,
    dataset: { path: alert.path }, aria: { label: alertLabel(alert) },
  },
  el('div', { className: 'watch-alert-main' },
    el('span', { className: 'watch-alert-name name-bad' }, alert.name),
    el('span', { className: `badge watch-badge-${alert.status}` }, badgeText(alert.status)),
    alert.at ? el('span', { className: 'watch-alert-time' }, alert.at) : null),
  alert.status === 'fix' && alert.suggested
    ? el('div', { className: 'watch-alert-suggested' }, 'suggested: ', el('span', { className: 'name-good' }, alert.suggested)) : null,
  alert.reason ? el('div', { className: 'watch-alert-reason' }, alert.reason) : null,
  el('div', { className: 'watch-alert-path', title: shownPath(alert.path) }, shownPath(alert.path)),
  el('div', { className: 'watch-alert-actions' }, fix, reveal, dismiss));
}

export function paintAlerts(focusAt = -1) {
  const ui = state.ui;
  ui.alertList.replaceChildren(...state.alerts.drawn().map((a, i) => alertRow(a, i === 0)));
  show(ui.alertHead, state.alerts.size > 0);
  setText(ui.count, alertHead(state.alerts.size));
  const note = capNote(state.alerts.size);
  setText(ui.capNote, note);
  show(ui.capNote, note !== '');
  if (focusAt >= 0) focusRowAt(ui.alertList, focusAt);
}
