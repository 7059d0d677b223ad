// The live alerts: the newest first, each with Fix, Reveal and Dismiss. The list is a roving
// list; Enter on a row is Fix, Delete or Backspace dismisses it.
import { el, setText, show } from '../../kit/dom.js';
import { shownPath } from '../../kit/format.js';
import { wireRovingList, setTabStop } from '../../kit/roving_list.js';
import { ALERT_DRAW_CAP, alertHead, alertLabel, badgeText, capNote } from './logic.js';
import { focusRowAt } from './folders.js';
import { state } from './state.js';

function alertOf(row) {
  return row ? state.alerts.get(row.dataset.path) : null;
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

function paintAlertHead() {
  const ui = state.ui;
  show(ui.alertHead, state.alerts.size > 0);
  setText(ui.count, alertHead(state.alerts.size));
  const note = capNote(state.alerts.size);
  setText(ui.capNote, note);
  show(ui.capNote, note !== '');
}

export function paintAlerts(focusAt = -1) {
  const ui = state.ui;
  ui.alertList.replaceChildren(...state.alerts.drawn().map((a, i) => alertRow(a, i === 0)));
  paintAlertHead();
  if (focusAt >= 0) focusRowAt(ui.alertList, focusAt);
}

// Draws the alerts just taken in (oldest first) above the rows already drawn, which stay as
// they are, with the keyboard on its row; rows beyond the newest ALERT_DRAW_CAP go. A flood of
// alerts so costs one row each at most, never a redraw of the whole list.
export function paintNewAlerts(fresh) {
  const list = state.ui.alertList;
  const rows = fresh.slice(-ALERT_DRAW_CAP).reverse().map((a) => alertRow(a, false));
  list.prepend(...rows);
  let focusedGone = false;
  while (list.children.length > ALERT_DRAW_CAP) {
    const last = list.lastElementChild;
    if (last.contains(document.activeElement)) focusedGone = true;
    last.remove();
  }
  // The tab stop stays on the row the keyboard is on, else it is the newest row, as after a
  // whole redraw.
  const all = [...list.children];
  const focused = all.find((row) => row.contains(document.activeElement));
  if (focusedGone) focusRowAt(list, ALERT_DRAW_CAP - 1);
  else if (all.length > 0) setTabStop(all, focused || all[0]);
  paintAlertHead();
}
