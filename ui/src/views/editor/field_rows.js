// The field rows: one field of the form each (name, kind with its parameter controls, case,
// optional), drawn from its item of the form and writing every edit back to it, with their
// accessible names, the unnamed warning and the kind's hint line.
import { el, setText, show } from '../../kit/dom.js';
import { formatDatePattern } from '../../kit/sample_token.js';
import { CASES, KIND_GROUPS, KIND_HINTS, DATE_PRESETS, paramsOf, fieldOf } from './logic.js';
import { caseSelect } from './build.js';
import { markDirty, clearSaveError } from './messages.js';
import { schedulePatternCheck, dropPatternCheck } from './pattern_check.js';
import { wireHandle } from './row_order.js';
import { state, publish } from './state.js';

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

export function handle(title) {
  const node = el('span', { className: 'rs-handle', role: 'button', tabIndex: 0, title }, '⠿');
  node.setAttribute('draggable', 'true');
  return node;
}

// Every control of the row is named after the field.
function nameControls(field, row) {
  const label = field.name.trim() || 'unnamed field';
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

function paintUnnamed(field, row) {
  const input = row.querySelector('.rs-fname');
  const blank = field.name.trim() === '';
  show(row.querySelector('.rs-unnamed'), blank);
  if (blank) input.setAttribute('aria-invalid', 'true'); else input.removeAttribute('aria-invalid');
}

function datePreview(row, pattern) {
  const preview = row.querySelector('.rs-date-preview');
  if (!preview) return;
  const p = String(pattern ?? '').trim();
  setText(preview, p ? `e.g. ${formatDatePattern(p)}` : '');
  show(preview, p !== '');
}

// A parameter of the field's kind as typed.
function setParam(field, key, value) {
  field.params[field.type] = { ...paramsOf(field), [key]: value };
}

// The parameter controls of the field's kind, drawn from its parameters.
function paintParams(field, row) {
  const box = row.querySelector('.rs-params');
  const v = paramsOf(field);
  const bind = (node, key, after) => {
    node.addEventListener('input', () => { setParam(field, key, node.value); if (after) after(); });
    return node;
  };
  const nodes = [];
  if (field.type === 'literal') {
    nodes.push(bind(el('input', { type: 'text', className: 'rs-p-value', placeholder: 'value', value: v.value }), 'value'));
  } else if (field.type === 'enum') {
    const input = el('input', { type: 'text', className: 'rs-p-allowed', placeholder: 'A, S, M, E (comma-separated)', value: v.allowed });
    const tip = () => { input.title = input.value.trim() ? `Allowed values: ${input.value}` : ''; };
    nodes.push(bind(input, 'allowed', tip));
    tip();
  } else if (field.type === 'sequence') {
    nodes.push(bind(el('input', { type: 'number', className: 'rs-p-digits', value: v.digits }), 'digits'));
  } else if (field.type === 'revision') {
    const style = el('select', { className: 'rs-p-style' },
      el('option', { value: 'letters' }, 'letter (A,B,C)'), el('option', { value: 'numeric' }, 'number (R1, R01…)'));
    style.value = v.style;
    const digits = bind(el('input', { type: 'number', className: 'rs-p-rdigits', value: v.digits }), 'digits');
    digits.min = '1';
    const digitsWrap = el('label', { className: 'rs-p-rdigits-wrap', hidden: v.style !== 'numeric' }, digits, ' digits');
    const styleChosen = () => {
      if (paramsOf(field).style === style.value) return;
      setParam(field, 'style', style.value);
      show(digitsWrap, style.value === 'numeric');
    };
    // Some engines send `input` before `change` for a select: whichever comes first counts.
    style.addEventListener('input', styleChosen);
    style.addEventListener('change', styleChosen);
    nodes.push(bind(el('input', { type: 'text', className: 'rs-p-prefix', placeholder: 'prefix', value: v.prefix }), 'prefix'), style, digitsWrap);
  } else if (field.type === 'regex') {
    nodes.push(bind(el('input', { type: 'text', className: 'rs-p-pattern', placeholder: '^[A-Z]\\d{3}$', value: v.pattern }), 'pattern',
      () => schedulePatternCheck(field)));
  } else if (field.type === 'date') {
    const input = bind(el('input', { type: 'text', className: 'rs-p-date', value: v.pattern }), 'pattern', () => datePreview(row, input.value));
    const usePreset = (preset) => {
      input.value = preset;
      setParam(field, 'pattern', preset);
      datePreview(row, preset);
      clearRowProblems(row);
      markDirty();
      publish('changed');
    };
    nodes.push(input, el('span', { className: 'rs-date-preview' }),
      el('span', { className: 'rs-date-presets' }, DATE_PRESETS.map((preset) => el('button', {
        type: 'button', className: 'rs-preset', title: `Use ${preset}`, on: { click: () => usePreset(preset) },
      }, preset))));
  }
  box.replaceChildren(...nodes);
  const seqDigits = box.querySelector('.rs-p-digits');
  if (seqDigits) seqDigits.min = '1';
  datePreview(row, v.pattern);
  setText(row.querySelector('.rs-hint-line'), ...hintNodes(field.type));
  nameControls(field, row);
}

export function clearRowProblems(row) {
  let had = false;
  for (const line of row.querySelectorAll('.rs-problem')) { line.remove(); had = true; }
  if (had) clearSaveError();
}

// Editing any control of a row clears that row's problem lines and marks the work unsaved;
// Enter on the last row of its list (not in a select) adds a row instead. onEnter() adds it.
export function wireRowEditing(row, list, onEnter) {
  const onEdit = () => {
    clearRowProblems(row);
    markDirty();
    publish('changed');
  };
  row.addEventListener('input', onEdit);
  row.addEventListener('change', onEdit);
  row.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    if (event.target.tagName === 'SELECT') return;
    if (list.lastElementChild !== row) return;
    event.preventDefault();
    onEnter();
  });
}

function fieldRow(field) {
  const typeSelect = kindSelect();
  typeSelect.value = field.type;
  const caseSel = caseSelect(CASES, 'rs-fcase');
  caseSel.value = field.case;
  const nameInput = el('input', { type: 'text', className: 'rs-fname', placeholder: 'field name', value: field.name });
  const optional = el('input', { type: 'checkbox', className: 'rs-fopt', checked: field.optional, title: 'Tick to make this field optional — a name without it still complies' });
  const remove = el('button', { type: 'button', className: 'rs-remove rs-fremove', title: 'Remove field' }, '×');
  const row = el('div', { className: 'rs-field', role: 'group' },
    el('div', { className: 'rs-field-main' },
      handle('Drag to reorder, or press Up/Down arrow to move'), nameInput, typeSelect, el('span', { className: 'rs-params' }), caseSel, optional, remove),
    el('p', { className: 'rs-unnamed', hidden: true }, '⚠ Name this field, or remove it. An unnamed field still adds a required part to every file name.'),
    el('p', { className: 'rs-pattern-note', role: 'status', hidden: true }),
    el('p', { className: 'rs-hint-line' }));
  state.rows.set(field, row);
  paintParams(field, row);
  paintUnnamed(field, row);
  const onType = () => {
    if (typeSelect.value === field.type) return;
    if (field.type === 'regex') dropPatternCheck(field);
    field.type = typeSelect.value;
    paintParams(field, row);
  };
  // Some engines send `input` before `change` for a select: whichever comes first rebuilds.
  typeSelect.addEventListener('input', onType);
  typeSelect.addEventListener('change', onType);
  nameInput.addEventListener('input', () => {
    field.name = nameInput.value;
    paintUnnamed(field, row);
    nameControls(field, row);
  });
  for (const type of ['input', 'change']) {
    caseSel.addEventListener(type, () => { field.case = caseSel.value; });
    optional.addEventListener(type, () => { field.optional = optional.checked; });
  }
  remove.addEventListener('click', () => removeField(field));
  wireRowEditing(row, state.ui.fields, () => addFieldRow());
  wireHandle(field, row, {
    list: state.ui.fields,
    items: () => state.form.fields,
    movedText: (f, position, count) => `${f.name.trim() || 'Unnamed field'} moved to position ${position} of ${count}`,
  });
  return row;
}

function removeField(field) {
  state.rows.get(field).remove();
  state.form.fields.splice(state.form.fields.indexOf(field), 1);
  dropPatternCheck(field);
  markDirty();
  publish('changed');
}

export function paintFieldRows() {
  state.ui.fields.replaceChildren(...state.form.fields.map(fieldRow));
}

export function addFieldRow() {
  const field = fieldOf(null);
  state.form.fields.push(field);
  const row = fieldRow(field);
  state.ui.fields.append(row);
  markDirty();
  publish('changed');
  row.querySelector('.rs-fname').focus();
}
