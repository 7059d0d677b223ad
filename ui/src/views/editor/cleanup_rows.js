// The clean-up rows: one find → replace rule of the form each, drawn from its item and
// writing every edit back to it.
import { el } from '../../kit/dom.js';
import { transformOf } from './logic.js';
import { markDirty } from './messages.js';
import { handle, wireRowEditing } from './field_rows.js';
import { wireHandle } from './row_order.js';
import { state, publish } from './state.js';

function cleanupRow(rule) {
  const find = el('input', { type: 'text', className: 'rs-tfind', placeholder: 'find (regex)', value: rule.find, aria: { label: 'Find (regex)' } });
  const replace = el('input', { type: 'text', className: 'rs-treplace', placeholder: 'replace ($1, $2…)', value: rule.replace, aria: { label: 'Replace with' } });
  const all = el('input', { type: 'checkbox', className: 'rs-tall', checked: rule.all });
  const remove = el('button', { type: 'button', className: 'rs-remove rs-tremove', title: 'Remove cleanup rule', aria: { label: 'Remove cleanup rule' } }, '×');
  const grip = handle('Drag to reorder, or press Up/Down arrow to move');
  grip.setAttribute('aria-label', 'Reorder cleanup rule, press Up or Down arrow to move');
  const row = el('div', { className: 'rs-transform' },
    el('div', { className: 'rs-transform-main' },
      grip, find, el('span', { className: 'rs-arrow', aria: { hidden: 'true' } }, '→'), replace,
      el('label', { className: 'rs-check' }, all, ' all'), remove));
  state.rows.set(rule, row);
  find.addEventListener('input', () => { rule.find = find.value; });
  replace.addEventListener('input', () => { rule.replace = replace.value; });
  for (const type of ['input', 'change']) all.addEventListener(type, () => { rule.all = all.checked; });
  remove.addEventListener('click', () => {
    row.remove();
    state.form.transforms.splice(state.form.transforms.indexOf(rule), 1);
    markDirty();
    publish('changed');
  });
  wireRowEditing(row, state.ui.transforms, () => addCleanupRow());
  wireHandle(rule, row, {
    list: state.ui.transforms,
    items: () => state.form.transforms,
    movedText: (r, position, count) => `Cleanup rule moved to position ${position} of ${count}`,
  });
  return row;
}

export function paintCleanupRows() {
  state.ui.transforms.replaceChildren(...state.form.transforms.map(cleanupRow));
}

export function addCleanupRow() {
  const rule = transformOf(null);
  state.form.transforms.push(rule);
  const row = cleanupRow(rule);
  state.ui.transforms.append(row);
  markDirty();
  row.querySelector('.rs-tfind').focus();
}
