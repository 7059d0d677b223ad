// The rows of the form: one field (name, kind with its parameter controls, case, optional)
// or one clean-up rule per row, with their accessible names, their checks' lines, and
// reordering by the handle (pointer or Up and Down).
import { $, el, setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { srAnnounce } from '../../kit/announce.js';
import { requestGate } from '../../kit/requests.js';
import { formatDatePattern } from '../../kit/sample_token.js';
import {
  CASES, KIND_GROUPS, KIND_HINTS, DATE_PRESETS, defaultParams, splitList, fieldLabel, patternProbe, patternEngineMessage,
} from './logic.js';
import { markDirty, clearSaveError } from './messages.js';

// The kind each field row shows, with the parameters typed for other kinds, so switching a
// row's kind back and forth keeps what was typed.
const rows = new WeakMap();
let onEdited = () => {};

// What runs after rows are added, removed, reordered or given preset values (the form
// repaints its example).
export function onRowsEdited(fn) { onEdited = fn; }

function edited() { onEdited(); }

// A pattern is checked as it is typed, by the core's own engine (its syntax is not the
// browser's): a pause after the last key, then one compile of that field alone. Only the
// newest answer of a row is shown.
const PATTERN_CHECK_DELAY_MS = 300;
const patternChecks = new WeakMap();  // row -> { gate, timer }

function showPatternNote(row, text) {
  const note = row.querySelector('.rs-pattern-note');
  if (!note) return;
  setText(note, text ? `⚠ ${text}` : '');
  show(note, Boolean(text));
}

function schedulePatternCheck(row, input) {
  let check = patternChecks.get(row);
  if (!check) { check = { gate: requestGate(), timer: null }; patternChecks.set(row, check); }
  clearTimeout(check.timer);
  check.gate.cancel();
  check.timer = setTimeout(() => checkPattern(row, input, check), PATTERN_CHECK_DELAY_MS);
}

// The core's last answer on a row's pattern: { pattern, error } with the engine's message, or
// '' when it compiled. The check before Save counts a pattern refused here as a problem.
const patternVerdicts = new WeakMap();

// The engine's message for the row's pattern as it stands: '' when it compiles, null when it
// has not been checked yet (or is blank).
export function patternError(row) {
  const input = row.querySelector('.rs-p-pattern');
  const verdict = patternVerdicts.get(row);
  if (!input || !verdict || verdict.pattern !== input.value.trim()) return null;
  return verdict.error;
}

async function checkPattern(row, input, check) {
  const ticket = check.gate.next();
  const pattern = input.value.trim();
  const index = row.parentElement ? [...row.parentElement.children].indexOf(row) : 0;
  const label = fieldLabel(row.querySelector('.rs-fname').value, index);
  if (pattern === '') { showPatternNote(row, ''); return; }
  let error = '';
  try {
    await invoke('evaluate_name', { ruleset: patternProbe(label, pattern), name: 'x' });
  } catch (refusal) {
    error = patternEngineMessage(refusal);
  }
  if (!check.gate.isCurrent(ticket)) return;
  patternVerdicts.set(row, { pattern, error });
  showPatternNote(row, error ? `“${label}” pattern isn’t valid: ${error}` : '');
  edited();
}

// Runs at once every pattern check still waiting or never run, so Save judges each pattern
// as it stands.
export async function settlePatternChecks(fieldRowList) {
  const waits = [];
  for (const row of fieldRowList) {
    const input = row.querySelector('.rs-p-pattern');
    if (!input || input.value.trim() === '' || patternError(row) !== null) continue;
    let check = patternChecks.get(row);
    if (!check) { check = { gate: requestGate(), timer: null }; patternChecks.set(row, check); }
    clearTimeout(check.timer);
    waits.push(checkPattern(row, input, check));
  }
  await Promise.all(waits);
}

export function caseSelect(options, className) {
  return el('select', { className }, options.map((c) => el('option', { value: c.value }, c.label)));
}

function kindSelect() {
  return el('select', { className: 'rs-ftype' }, KIND_GROUPS.map((g) => {
    const group = document.createElement('optgroup');
    group.label = g.label;
    group.append(...g.kinds.map((k) => el('option', { value: k.type }, k.label)));
    return group;
  }));
}

function hintNodes(type) {
  return (KIND_HINTS[type] || KIND_HINTS.text).map((piece) => (typeof piece === 'string' ? piece : el('code', { className: 'mono' }, piece.mono)));
}

function handle(title) {
  const node = el('span', { className: 'rs-handle', role: 'button', tabIndex: 0, title }, '⠿');
  node.setAttribute('draggable', 'true');
  return node;
}

function fieldRowLabel(row) {
  const name = row.querySelector('.rs-fname').value.trim();
  return name || 'unnamed field';
}

function refreshRowNames(row) {
  const label = fieldRowLabel(row);
  const set = (sel, text) => { for (const n of row.querySelectorAll(sel)) n.setAttribute('aria-label', text); };
  set('.rs-fname', `Name of ${label}`);
  set('.rs-ftype', `Type for ${label}`);
  set('.rs-fcase', `Letter case for ${label}`);
  set('.rs-fopt', `Make ${label} optional`);
  set('.rs-handle', `Reorder ${label}, press Up or Down arrow to move`);
  set('.rs-p-value', `Fixed text for ${label}`);
  set('.rs-p-allowed', `Allowed values for ${label}`);
  set('.rs-p-digits', `Digits for ${label}`);
  set('.rs-p-prefix', `Revision prefix for ${label}`);
  set('.rs-p-style', `Revision style for ${label}`);
  set('.rs-p-rdigits', `Revision digits for ${label}`);
  set('.rs-p-pattern', `Pattern for ${label}`);
  set('.rs-p-date', `Date format for ${label}`);
  set('.rs-fremove', `Remove field ${label}`);
}

function refreshUnnamed(row) {
  const input = row.querySelector('.rs-fname');
  const blank = input.value.trim() === '';
  show(row.querySelector('.rs-unnamed'), blank);
  if (blank) input.setAttribute('aria-invalid', 'true'); else input.removeAttribute('aria-invalid');
}

// The controls' values of a kind, as text, from a stored kind.
function paramsFromKind(kind) {
  const k = kind || { type: 'text' };
  switch (k.type) {
    case 'literal': return { value: String(k.value ?? '') };
    case 'enum': return { allowed: (k.allowed || []).join(', ') };
    case 'sequence': return { digits: String(k.digits ?? 3) };
    case 'revision': return {
      prefix: typeof k.prefix === 'string' ? k.prefix : 'Rev',
      style: k.letters === false ? 'numeric' : 'letters',
      digits: k.letters === false ? String(k.digits ?? 2) : '2',
    };
    case 'regex': return { pattern: String(k.pattern ?? '') };
    case 'date': return { pattern: String(k.pattern ?? '') };
    default: return {};
  }
}

function defaultControlParams(type) {
  return paramsFromKind({ type, ...defaultParams(type) });
}

export function readControlParams(row, type) {
  const q = (sel) => row.querySelector(sel);
  switch (type) {
    case 'literal': return { value: q('.rs-p-value').value };
    case 'enum': return { allowed: q('.rs-p-allowed').value };
    case 'sequence': return { digits: q('.rs-p-digits').value };
    case 'revision': return { prefix: q('.rs-p-prefix').value, style: q('.rs-p-style').value, digits: q('.rs-p-rdigits').value };
    case 'regex': return { pattern: q('.rs-p-pattern').value };
    case 'date': return { pattern: q('.rs-p-date').value };
    default: return {};
  }
}

function wholeOrZero(text) {
  const t = String(text ?? '').trim();
  const n = Number(t);
  return t !== '' && Number.isFinite(n) && n > 0 ? Math.trunc(n) : 0;
}

// The kind whose parameter controls the row shows.
export function rowType(row) {
  const state = rows.get(row);
  return state ? state.type : 'text';
}

export function kindFromRow(row) {
  const type = rowType(row);
  const p = readControlParams(row, type);
  switch (type) {
    case 'literal': return { type, value: p.value.trim() };
    case 'enum': return { type, allowed: splitList(p.allowed) };
    case 'sequence': return { type, digits: wholeOrZero(p.digits) };
    case 'revision': {
      const numeric = p.style === 'numeric';
      return { type, prefix: p.prefix, letters: !numeric, digits: numeric ? wholeOrZero(p.digits) : 0 };
    }
    case 'regex': return { type, pattern: p.pattern };
    case 'date': return { type, pattern: p.pattern.trim() };
    default: return { type: 'text' };
  }
}

function datePreview(row) {
  const input = row.querySelector('.rs-p-date');
  const preview = row.querySelector('.rs-date-preview');
  if (!input || !preview) return;
  const pattern = input.value.trim();
  setText(preview, pattern ? `e.g. ${formatDatePattern(pattern)}` : '');
  show(preview, pattern !== '');
}

function buildParams(row, type, values) {
  const box = row.querySelector('.rs-params');
  const v = { ...defaultControlParams(type), ...values };
  const nodes = [];
  if (type === 'literal') {
    nodes.push(el('input', { type: 'text', className: 'rs-p-value', placeholder: 'value', value: v.value }));
  } else if (type === 'enum') {
    const input = el('input', { type: 'text', className: 'rs-p-allowed', placeholder: 'A, S, M, E (comma-separated)', value: v.allowed });
    const tip = () => { input.title = input.value.trim() ? `Allowed values: ${input.value}` : ''; };
    input.addEventListener('input', tip);
    tip();
    nodes.push(input);
  } else if (type === 'sequence') {
    nodes.push(el('input', { type: 'number', className: 'rs-p-digits', value: v.digits }));
  } else if (type === 'revision') {
    const style = el('select', { className: 'rs-p-style' },
      el('option', { value: 'letters' }, 'letter (A,B,C)'), el('option', { value: 'numeric' }, 'number (R1, R01…)'));
    style.value = v.style;
    const digits = el('input', { type: 'number', className: 'rs-p-rdigits', value: v.digits });
    digits.min = '1';
    const digitsWrap = el('label', { className: 'rs-p-rdigits-wrap', hidden: v.style !== 'numeric' }, digits, ' digits');
    style.addEventListener('change', () => show(digitsWrap, style.value === 'numeric'));
    nodes.push(el('input', { type: 'text', className: 'rs-p-prefix', placeholder: 'prefix', value: v.prefix }), style, digitsWrap);
  } else if (type === 'regex') {
    const input = el('input', { type: 'text', className: 'rs-p-pattern', placeholder: '^[A-Z]\\d{3}$', value: v.pattern });
    input.addEventListener('input', () => schedulePatternCheck(row, input));
    nodes.push(input);
  } else if (type === 'date') {
    const input = el('input', { type: 'text', className: 'rs-p-date', value: v.pattern });
    input.addEventListener('input', () => datePreview(row));
    nodes.push(input, el('span', { className: 'rs-date-preview' }),
      el('span', { className: 'rs-date-presets' }, DATE_PRESETS.map((preset) => el('button', {
        type: 'button', className: 'rs-preset', title: `Use ${preset}`,
        on: {
          click: () => {
            input.value = preset;
            datePreview(row);
            clearRowProblems(row);
            markDirty();
            edited();
          },
        },
      }, preset))));
  }
  box.replaceChildren(...nodes);
  if (type !== 'regex') showPatternNote(row, '');
  const seqDigits = box.querySelector('.rs-p-digits');
  if (seqDigits) seqDigits.min = '1';
  datePreview(row);
  setText(row.querySelector('.rs-hint-line'), ...hintNodes(type));
  refreshRowNames(row);
}

export function makeFieldRow(field) {
  const f = field || { name: '', kind: { type: 'text' }, case: 'asis', optional: false };
  const type = f.kind && f.kind.type ? f.kind.type : 'text';
  const typeSelect = kindSelect();
  typeSelect.value = type;
  const caseSel = caseSelect(CASES, 'rs-fcase');
  caseSel.value = CASES.some((c) => c.value === f.case) ? f.case : 'asis';
  const row = el('div', { className: 'rs-field', role: 'group' },
    el('div', { className: 'rs-field-main' },
      handle('Drag to reorder, or press Up/Down arrow to move'),
      el('input', { type: 'text', className: 'rs-fname', placeholder: 'field name', value: f.name || '' }),
      typeSelect,
      el('span', { className: 'rs-params' }),
      caseSel,
      el('input', { type: 'checkbox', className: 'rs-fopt', checked: Boolean(f.optional), title: 'Tick to make this field optional — a name without it still complies' }),
      el('button', { type: 'button', className: 'rs-remove rs-fremove', title: 'Remove field' }, '×')),
    el('p', { className: 'rs-unnamed', hidden: true }, '⚠ Name this field, or remove it. An unnamed field still adds a required part to every file name.'),
    el('p', { className: 'rs-pattern-note', role: 'status', hidden: true }),
    el('p', { className: 'rs-hint-line' }));
  rows.set(row, { type, cache: { [type]: paramsFromKind(f.kind) } });
  buildParams(row, type, rows.get(row).cache[type]);
  refreshUnnamed(row);
  // Some engines send `input` before `change` for a select: whichever comes first rebuilds.
  const onType = () => {
    const state = rows.get(row);
    if (typeSelect.value === state.type) return;
    state.cache[state.type] = readControlParams(row, state.type);
    state.type = typeSelect.value;
    buildParams(row, state.type, state.cache[state.type] || {});
  };
  typeSelect.addEventListener('input', onType);
  typeSelect.addEventListener('change', onType);
  row.querySelector('.rs-fname').addEventListener('input', () => { refreshUnnamed(row); refreshRowNames(row); });
  row.querySelector('.rs-fremove').addEventListener('click', () => {
    row.remove();
    markDirty();
    edited();
  });
  wireRowEditing(row);
  wireHandle(row, $('fields'), true);
  return row;
}

export function makeTransformRow(t) {
  const x = t || { find: '', replace: '', all: false };
  const row = el('div', { className: 'rs-transform' },
    el('div', { className: 'rs-transform-main' },
      handle('Drag to reorder, or press Up/Down arrow to move'),
      el('input', { type: 'text', className: 'rs-tfind', placeholder: 'find (regex)', value: x.find || '', aria: { label: 'Find (regex)' } }),
      el('span', { className: 'rs-arrow', aria: { hidden: 'true' } }, '→'),
      el('input', { type: 'text', className: 'rs-treplace', placeholder: 'replace ($1, $2…)', value: x.replace || '', aria: { label: 'Replace with' } }),
      el('label', { className: 'rs-check' }, el('input', { type: 'checkbox', className: 'rs-tall', checked: Boolean(x.all) }), ' all'),
      el('button', { type: 'button', className: 'rs-remove rs-tremove', title: 'Remove cleanup rule', aria: { label: 'Remove cleanup rule' } }, '×')));
  row.querySelector('.rs-handle').setAttribute('aria-label', 'Reorder cleanup rule, press Up or Down arrow to move');
  row.querySelector('.rs-tremove').addEventListener('click', () => {
    row.remove();
    markDirty();
    edited();
  });
  wireRowEditing(row);
  wireHandle(row, $('transforms'), false);
  return row;
}

function wireRowEditing(row) {
  const onEdit = () => clearRowProblems(row);
  row.addEventListener('input', onEdit);
  row.addEventListener('change', onEdit);
  row.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    const target = event.target;
    if (target.tagName === 'SELECT') return;
    const list = row.parentElement;
    if (!list || list.lastElementChild !== row) return;
    event.preventDefault();
    if (list.id === 'fields') addFieldRow(); else addTransformRow();
  });
}

export function clearRowProblems(row) {
  let had = false;
  for (const line of row.querySelectorAll('.rs-problem')) { line.remove(); had = true; }
  if (had) clearSaveError();
}

export function addFieldRow() {
  const row = makeFieldRow(null);
  $('fields').append(row);
  markDirty();
  edited();
  row.querySelector('.rs-fname').focus();
  return row;
}

export function addTransformRow() {
  const row = makeTransformRow(null);
  $('transforms').append(row);
  markDirty();
  row.querySelector('.rs-tfind').focus();
  return row;
}

// Reordering: the drag handle moves its row (by pointer or by Up and Down).
let dragged = null;

function wireHandle(row, list, isField) {
  const grip = row.querySelector('.rs-handle');
  grip.addEventListener('dragstart', (event) => {
    dragged = row;
    row.classList.add('is-dragging');
    if (event.dataTransfer) {
      event.dataTransfer.effectAllowed = 'move';
      event.dataTransfer.setData('text/plain', '');
      event.dataTransfer.setDragImage(row, 12, 12);
    }
  });
  grip.addEventListener('dragend', () => {
    row.classList.remove('is-dragging');
    if (dragged === row) {
      dragged = null;
      markDirty();
      edited();
    }
  });
  grip.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    event.preventDefault();
    const parent = row.parentElement;
    if (event.key === 'ArrowUp') {
      const prev = row.previousElementSibling;
      if (!prev) return;
      parent.insertBefore(row, prev);
    } else {
      const next = row.nextElementSibling;
      if (!next) return;
      parent.insertBefore(next, row);
    }
    grip.focus();
    markDirty();
    edited();
    const all = [...parent.children];
    const pos = all.indexOf(row) + 1;
    if (isField) {
      const name = row.querySelector('.rs-fname').value.trim() || 'Unnamed field';
      srAnnounce(`${name} moved to position ${pos} of ${all.length}`);
    } else {
      srAnnounce(`Cleanup rule moved to position ${pos} of ${all.length}`);
    }
  });
  if (list.dataset.dragWired) return;
  list.dataset.dragWired = '1';
  list.addEventListener('dragover', (event) => {
    if (!dragged || dragged.parentElement !== list) return;
    event.preventDefault();
    const before = [...list.children].find((other) => {
      if (other === dragged) return false;
      const box = other.getBoundingClientRect();
      return box.top + box.height / 2 > event.clientY;
    });
    if (before) { if (before !== dragged.nextElementSibling) list.insertBefore(dragged, before); } else if (list.lastElementChild !== dragged) list.append(dragged);
  });
  list.addEventListener('drop', (event) => { if (dragged) event.preventDefault(); });
}
