// The standard editor in the setup modal's second step: the saved standards, the form of one
// standard (fields, title tail, scope and clean-up rules), its live example, the check before
// Save, Save / Revert / Delete and the guard that keeps unsaved edits from being lost.
// Whatever the editor holds, saved or not, is the standard every view sends to the core.
import { $, el, setText, show } from '../dom.js';
import { invoke } from '../bridge.js';
import { syncRailContext } from '../shell.js';
import { appConfirm } from '../app_dialog.js';
import { currentView } from '../views.js';
import { getActiveFolder, scan } from '../audit.js';
import { srAnnounce } from '../editor/announce.js';
import {
  CASES, TITLE_CASES, KIND_GROUPS, KIND_HINTS, DATE_PRESETS, STANDARD_INFO, BADGE_TIPS, EMPTY_LIST_NOTE,
  blankRuleset, defaultParams, splitList, splitExtensions, liveSeparator, formatDatePattern,
  buildExampleName, exampleState, validateDraft, saveSummary, deepCopy,
} from '../editor/logic.js';

export { srAnnounce };

let store = { active: '', rulesets: [] };
let rsDirty = false;
let rsSaveErrShown = false;
let msgTimer = null;
// The stored standard the editor was last painted from (null for drafts), so Export can tell
// whether the editor still shows exactly what it would write.
let paintedFrom = null;
const rows = new WeakMap();
const paintHooks = [];

// ---------------------------------------------------------------- store and selectors

export function getStore() { return store; }

export function rulesetByName(name) {
  return store.rulesets.find((r) => r.name === name) || null;
}

export function selectedStandardName() {
  const select = $('rs-select');
  return select && select.value ? select.value : store.active;
}

export function isDirty() { return rsDirty; }

export function editorShowsSaved(name) {
  return !rsDirty && paintedFrom !== null && paintedFrom === name;
}

function takeStore(answer) {
  if (answer && Array.isArray(answer.rulesets)) {
    store = { active: String(answer.active || ''), rulesets: answer.rulesets };
  }
}

function fillOne(select) {
  if (!select) return;
  select.replaceChildren(...store.rulesets.map((r) => el('option', { value: r.name }, r.name)));
  select.value = rulesetByName(store.active) ? store.active : '';
}

export function fillSelect() {
  fillOne($('rs-select'));
  fillOne($('rail-standard'));
  mirrorRail();
}

function mirrorRail() {
  const rail = $('rail-standard');
  const editorSelect = $('rs-select');
  if (rail && editorSelect && editorSelect.value) {
    rail.value = editorSelect.value;
    rail.title = editorSelect.value;
  }
  syncRailContext();
}

function activeOrFirst() {
  return rulesetByName(store.active) || store.rulesets[0] || null;
}

export async function loadStore() {
  let answer;
  try {
    answer = await invoke('list_rulesets');
  } catch (error) {
    setRsMsg(`Couldn’t load standards: ${error}`, true);
    return;
  }
  takeStore(answer);
  const first = activeOrFirst();
  if (first && !rulesetByName(store.active)) store.active = first.name;
  fillSelect();
  renderEditor(first ? first : undefined, { fromStore: Boolean(first) });
}

// ---------------------------------------------------------------- message line

export function setRsMsg(text, isError = false) {
  clearTimeout(msgTimer);
  msgTimer = null;
  rsSaveErrShown = false;
  const line = $('rs-msg');
  if (!line) return;
  setText(line, text || '');
  line.classList.toggle('is-error', Boolean(isError) && Boolean(text));
  line.classList.remove('is-ok');
}

export function rsMsgOk(text) {
  setRsMsg(text);
  const line = $('rs-msg');
  if (line) line.classList.add('is-ok');
  msgTimer = setTimeout(() => {
    msgTimer = null;
    if (line) { setText(line, ''); line.classList.remove('is-ok'); }
  }, 3500);
}

// ---------------------------------------------------------------- unsaved work

function setDirty(dirty) {
  rsDirty = dirty;
  show($('rs-dirty'), dirty);
  const revert = $('rs-revert');
  if (revert) revert.disabled = !dirty;
}

function markDirty() { setDirty(true); }

export async function confirmDiscardIfDirty() {
  if (!rsDirty) return true;
  const name = $('rs-name') ? $('rs-name').value.trim() : '';
  return appConfirm({
    title: 'Discard unsaved changes?',
    message: `You have unsaved edits to “${name || 'this standard'}”. Switching away will lose them.`,
    okLabel: 'Discard changes',
    cancelLabel: 'Keep editing',
    danger: true,
  });
}

// ---------------------------------------------------------------- building the form

function labelled(text, control, hint) {
  return el('label', { className: 'rs-label' }, el('span', { className: 'rs-label-text' }, text),
    hint ? el('span', { className: 'rs-hint' }, hint) : null, control);
}

function caseSelect(options, className) {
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

function buildMarkup() {
  const head = document.querySelector('#config-step-2 .std-head');
  if (head && !$('rs-new')) {
    head.append(el('div', { className: 'std-actions' },
      el('button', { type: 'button', className: 'btn ghost small', id: 'rs-new', title: 'Choose how to start a new standard', aria: { haspopup: 'true', expanded: 'false', controls: 'startfrom' } }, 'New'),
      el('button', { type: 'button', className: 'btn ghost small', id: 'rs-import', title: 'Import a standard from a .dvstd file' }, 'Import…'),
      el('button', { type: 'button', className: 'btn ghost small', id: 'rs-export', title: 'Export the selected standard to a shareable .dvstd file' }, 'Export…'),
      el('button', { type: 'button', className: 'btn ghost small', id: 'rs-delete' }, 'Delete')));
  }
  const sep = liveSeparator('-');
  const root = $('standard-editor');
  const details = el('details', { className: 'rs-details', id: 'rs-details' },
    el('summary', {}, 'Edit fields & options'),
    el('div', { className: 'rs-tabs', role: 'tablist', aria: { label: 'Standard editor' } },
      tabButton('fields', 'Fields', true), tabButton('scope', 'Scope & cleanup', false), tabButton('test', 'Test', false)),
    el('div', { className: 'rs-panels' },
      el('div', { className: 'rs-panel', id: 'rs-panel-fields', role: 'tabpanel', aria: { labelledby: 'rs-tab-fields' } },
        labelled('Standard name', el('input', { type: 'text', id: 'rs-name', className: 'rs-wide' })),
        el('div', { className: 'rs-row2' },
          labelled('Allowed extensions', el('input', { type: 'text', id: 'rs-allowed-ext', placeholder: 'dwg, dxf, pdf' }), 'comma-separated · blank = any'),
          el('label', { className: 'rs-check' }, el('input', { type: 'checkbox', id: 'rs-lowercase-ext' }), ' Lowercase extensions')),
        el('div', { className: 'rs-fields-head' },
          el('span', { className: 'rs-label-text' }, 'Fields'), el('span', { className: 'rs-hint' }, 'in order, left → right'),
          el('label', { className: 'rs-sep-label' }, 'joined by ', el('input', { type: 'text', id: 'rs-separator', className: 'rs-sep' })),
          el('button', { type: 'button', className: 'btn ghost small', id: 'rs-add-field' }, '+ Add field')),
        el('div', { className: 'rs-cols', aria: { hidden: 'true' } },
          el('span', {}, ''), el('span', {}, 'Field name'), el('span', {}, 'Type'), el('span', {}, 'Value / format'), el('span', {}, 'Case'), el('span', {}, 'Optional'), el('span', {}, '')),
        el('div', { className: 'rs-field-list', id: 'fields' }),
        el('div', { className: 'rs-title-tail' },
          el('label', { className: 'rs-check' }, el('input', { type: 'checkbox', id: 'rs-title-on' }), ' Ends with a free-text title'),
          el('div', { className: 'rs-title-opts', id: 'rs-title-opts', hidden: true },
            el('div', { className: 'rs-title-sep-wrap', id: 'rs-title-sep-wrap' },
              labelled('Title separator', el('input', { type: 'text', id: 'rs-title-sep', className: 'rs-sep', placeholder: '_' }),
                el('span', {}, 'must differ from the field separator “', el('span', { className: 'rs-live-sep' }, sep), '”'))),
            labelled('Title case', caseSelect(TITLE_CASES, 'rs-title-case')),
            el('label', { className: 'rs-check' }, el('input', { type: 'checkbox', id: 'rs-title-opt' }), ' Title optional ',
              el('span', { className: 'rs-hint' }, 'a name without a title still complies'))))),
      el('div', { className: 'rs-panel is-off', id: 'rs-panel-scope', role: 'tabpanel', aria: { labelledby: 'rs-tab-scope' } },
        labelled('Apply standard only to', el('input', { type: 'text', id: 'rs-apply-ext', placeholder: 'dwg, dxf' }),
          'comma-separated file types · blank = check all files · listed types are checked, all others left untouched (not flagged)'),
        labelled('Ignore files & folders', el('input', { type: 'text', id: 'rs-ignore', placeholder: '*.bak, *.tmp, ~$*, Thumbs.db, _archive' }),
          'comma-separated globs · * and ? wildcards · matched on each file and folder name'),
        el('div', { className: 'rs-cleanup-head' },
          el('span', { className: 'rs-label-text' }, 'Cleanup transforms'),
          el('span', { className: 'rs-pop-wrap' },
            el('button', { type: 'button', className: 'rs-help-btn', id: 'rs-cleanup-help', aria: { label: 'About cleanup transforms', expanded: 'false', controls: 'rs-cleanup-pop' } }, '?'),
            cleanupPopover()),
          el('button', { type: 'button', className: 'btn ghost small', id: 'rs-add-transform' }, '+ Add cleanup rule')),
        el('p', { className: 'rs-note' }, 'The name is split on the field separator “', el('span', { className: 'rs-live-sep' }, sep),
          '” before your fields are checked — keep replacements from introducing or depending on it.'),
        el('div', { className: 'rs-transform-list', id: 'transforms' })),
      el('div', { className: 'rs-panel is-off', id: 'rs-panel-test', role: 'tabpanel', aria: { labelledby: 'rs-tab-test' } },
        labelled('Test a file name', el('input', { type: 'text', id: 'rs-test-input', className: 'rs-wide', placeholder: 'e.g. ProjA-A-101-2026.dwg' }),
          'try a sample name against this standard (read-only; nothing is renamed)'),
        el('div', { className: 'rs-test-out', id: 'rs-test-out', hidden: true }))),
    el('div', { className: 'rs-save-row' },
      el('button', { type: 'button', className: 'btn primary', id: 'rs-save' }, 'Save standard'),
      el('button', { type: 'button', className: 'btn ghost', id: 'rs-revert', title: 'Discard your changes and reload the saved standard', disabled: true }, 'Revert'),
      el('span', { className: 'rs-dirty', id: 'rs-dirty', hidden: true }, '● Unsaved changes')));
  root.replaceChildren(
    el('div', { className: 'startfrom', id: 'startfrom', hidden: true }),
    el('div', { className: 'rs-kind-note', id: 'rs-kind-note', hidden: true }),
    el('div', { className: 'rs-example' },
      el('span', { className: 'rs-label-text' }, 'Example'), el('span', { className: 'rs-hint' }, 'a name built from the fields below; updates as you edit'),
      el('div', { className: 'rs-example-line' },
        el('span', { className: 'rs-example-name mono', id: 'rs-example-name' }, '—'),
        el('span', { className: 'rs-example-state', id: 'rs-example-state' }))),
    details);
  $('rs-separator').maxLength = 3;
  $('rs-title-sep').maxLength = 3;
  const testInput = $('rs-test-input');
  testInput.setAttribute('autocomplete', 'off');
  testInput.setAttribute('spellcheck', 'false');
}

function tabButton(key, label, selected) {
  return el('button', {
    type: 'button', className: `rs-tab${selected ? ' is-active' : ''}`, id: `rs-tab-${key}`, role: 'tab', tabIndex: selected ? 0 : -1,
    dataset: { tab: key }, aria: { selected: selected ? 'true' : 'false', controls: `rs-panel-${key}` },
  }, label);
}

function cleanupPopover() {
  const ex = (find, replace, note) => el('li', {}, el('code', {}, find), ' → ', el('code', {}, replace), ` ${note}`);
  return el('div', { className: 'rs-popover', id: 'rs-cleanup-pop', role: 'dialog', aria: { label: 'Cleanup transforms' }, hidden: true },
    el('p', {}, 'Each rule is a regular-expression find → replace run on the name only (never the extension), top to bottom. The replacement may use $1, $2… for the groups it captured; tick “all” to replace every match instead of the first.'),
    el('ul', {},
      ex('\\s+', '-', '(with “all”) collapses runs of spaces into one hyphen.'),
      ex('^COPY OF ', '', 'strips a leading “COPY OF ”.'),
      ex('(\\d{4})-(\\d{2})', '$2$1', 'reorders a year-month pair.')),
    el('a', { href: '#', dataset: { link: 'cleanupTransforms' } }, 'Read the full guide →'));
}

// ---------------------------------------------------------------- field rows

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

function readControlParams(row, type) {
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
function rowType(row) {
  const state = rows.get(row);
  return state ? state.type : 'text';
}

function kindFromRow(row) {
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
    nodes.push(el('input', { type: 'text', className: 'rs-p-pattern', placeholder: '^[A-Z]\\d{3}$', value: v.pattern }));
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
            paintExample();
          },
        },
      }, preset))));
  }
  box.replaceChildren(...nodes);
  const seqDigits = box.querySelector('.rs-p-digits');
  if (seqDigits) seqDigits.min = '1';
  datePreview(row);
  setText(row.querySelector('.rs-hint-line'), ...hintNodes(type));
  refreshRowNames(row);
}

function makeFieldRow(field) {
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
    paintExample();
  });
  wireRowEditing(row);
  wireHandle(row, $('fields'), true);
  return row;
}

function makeTransformRow(t) {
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
    paintExample();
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

function clearRowProblems(row) {
  let had = false;
  for (const line of row.querySelectorAll('.rs-problem')) { line.remove(); had = true; }
  if (had && rsSaveErrShown) setRsMsg('');
}

export function addFieldRow() {
  const row = makeFieldRow(null);
  $('fields').append(row);
  markDirty();
  paintExample();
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
      paintExample();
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
    paintExample();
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

// ---------------------------------------------------------------- reading the form

function fieldRows() { return [...$('fields').children]; }
function transformRows() { return [...$('transforms').children]; }

export function readRuleset() {
  if (!$('rs-name')) return null;
  const titleOn = $('rs-title-on').checked;
  return {
    name: $('rs-name').value.trim(),
    separator: liveSeparator($('rs-separator').value),
    fields: fieldRows().map((row) => ({
      name: row.querySelector('.rs-fname').value.trim(),
      kind: kindFromRow(row),
      case: row.querySelector('.rs-fcase').value,
      optional: row.querySelector('.rs-fopt').checked,
    })),
    lowercase_ext: $('rs-lowercase-ext').checked,
    allowed_ext: splitExtensions($('rs-allowed-ext').value),
    apply_ext: splitExtensions($('rs-apply-ext').value),
    ignore: splitList($('rs-ignore').value),
    transforms: transformRows()
      .map((row) => ({ find: row.querySelector('.rs-tfind').value, replace: row.querySelector('.rs-treplace').value, all: row.querySelector('.rs-tall').checked }))
      .filter((t) => t.find.trim() !== ''),
    title: titleOn ? {
      name: 'Title',
      separator: $('rs-title-sep').value || '_',
      case: $('rs-title-opts').querySelector('.rs-title-case').value || 'asis',
      optional: $('rs-title-opt').checked,
    } : null,
  };
}

export function standardLabel() {
  const r = readRuleset();
  const name = r && typeof r.name === 'string' ? r.name.trim() : '';
  return name || 'this standard';
}

function readDraft() {
  return {
    separator: $('rs-separator').value,
    titleOn: $('rs-title-on').checked,
    titleSeparator: $('rs-title-sep').value,
    fields: fieldRows().map((row) => {
      const type = rowType(row);
      const p = readControlParams(row, type);
      return {
        name: row.querySelector('.rs-fname').value,
        type,
        literal: p.value,
        allowed: type === 'enum' ? splitList(p.allowed) : [],
        pattern: p.pattern,
        datePattern: p.pattern,
        digits: p.digits,
      };
    }),
  };
}

function problemControl(problem) {
  if (problem.control === 'titleSeparator') return $('rs-title-sep');
  if (problem.control === 'addField') return $('rs-add-field');
  const row = fieldRows()[problem.row];
  if (!row) return null;
  if (problem.control === 'name') return row.querySelector('.rs-fname');
  return row.querySelector('.rs-params input, .rs-params select') || row.querySelector('.rs-fname');
}

function clearProblemLines() {
  for (const line of $('standard-editor').querySelectorAll('.rs-problem')) line.remove();
}

// The check before Save. With `paint`, each problem is shown under its control.
export function validateEditor(paint = false) {
  const problems = validateDraft(readDraft()).map((p) => ({ ...p, control: problemControl(p), where: p.control }));
  if (paint) {
    clearProblemLines();
    for (const p of problems) {
      const line = el('p', { className: 'rs-problem' }, `⚠ ${p.message}`);
      if (p.where === 'titleSeparator') $('rs-title-sep-wrap').append(line);
      else if (p.where === 'addField') $('fields').after(line);
      else fieldRows()[p.row].append(line);
    }
  }
  return problems;
}

// ---------------------------------------------------------------- live example and note

export function paintExample() {
  const r = readRuleset();
  if (!r) return;
  const example = buildExampleName(r);
  const problems = validateDraft(readDraft());
  const state = exampleState(example, problems.length, r.fields);
  const name = $('rs-example-name');
  setText(name, example);
  name.classList.toggle('is-compliant', state.compliant);
  setText($('rs-example-state'), state.tag);
  $('rs-example-state').classList.toggle('is-compliant', state.compliant);
  const sep = liveSeparator($('rs-separator').value);
  for (const node of document.querySelectorAll('.rs-live-sep')) setText(node, sep);
}

function paintNote(ruleset) {
  const note = $('rs-kind-note');
  const info = STANDARD_INFO.find((i) => i.name === ruleset.name);
  const emptyList = (ruleset.fields || []).some((f) => f.kind && f.kind.type === 'enum' && (!f.kind.allowed || f.kind.allowed.length === 0));
  const parts = [];
  if (info) {
    parts.push(el('p', { className: 'rs-note-main' },
      el('span', { className: `rs-badge rs-badge-${info.badge.toLowerCase()}`, title: BADGE_TIPS[info.badge] }, info.badge), ' ', info.text));
    if (info.disclaimer) parts.push(el('p', { className: 'rs-note-disclaimer' }, info.disclaimer));
  }
  if (emptyList) parts.push(el('p', { className: 'rs-note-empty' }, EMPTY_LIST_NOTE));
  note.replaceChildren(...parts);
  show(note, parts.length > 0);
}

// ---------------------------------------------------------------- painting

export function onPaint(fn) { paintHooks.push(fn); }

export function renderEditor(ruleset, { fromStore = false } = {}) {
  const r = ruleset ? deepCopy(ruleset) : blankRuleset();
  paintedFrom = fromStore && ruleset ? ruleset.name : null;
  $('rs-name').value = r.name || '';
  $('rs-separator').value = r.separator ? r.separator : '-';
  $('rs-allowed-ext').value = (r.allowed_ext || []).join(', ');
  $('rs-apply-ext').value = (r.apply_ext || []).join(', ');
  $('rs-ignore').value = (r.ignore || []).join(', ');
  $('rs-lowercase-ext').checked = Boolean(r.lowercase_ext);
  const title = r.title || null;
  $('rs-title-on').checked = Boolean(title);
  $('rs-title-sep').value = title ? (title.separator ? title.separator : '_') : '';
  $('rs-title-opts').querySelector('.rs-title-case').value = title && title.case ? title.case : 'asis';
  $('rs-title-opt').checked = Boolean(title && title.optional);
  show($('rs-title-opts'), Boolean(title));
  $('fields').replaceChildren(...(r.fields || []).map((f) => makeFieldRow(f)));
  $('transforms').replaceChildren(...(r.transforms || []).map((t) => makeTransformRow(t)));
  paintExample();
  paintNote(r);
  for (const fn of paintHooks) fn();
  clearProblemLines();
  rsSaveErrShown = false;
  setDirty(false);
  mirrorRail();
}

// ---------------------------------------------------------------- Save, Revert, Delete

export async function onSave() {
  const nameInput = $('rs-name');
  if (nameInput.value.trim() === '') {
    setRsMsg('Give the standard a name first.', true);
    nameInput.focus();
    return;
  }
  const problems = validateEditor(true);
  if (problems.length > 0) {
    const first = problems[0].control;
    if (first) {
      openDetails();
      showTab('fields');
      first.scrollIntoView({ block: 'center' });
      first.focus();
    }
    setRsMsg(saveSummary(problems), true);
    rsSaveErrShown = true;
    return;
  }
  const ruleset = readRuleset();
  let answer;
  try {
    answer = await invoke('save_ruleset', { ruleset });
  } catch (error) {
    setRsMsg(`Couldn’t save this standard: ${error}`, true);
    return;
  }
  takeStore(answer);
  fillSelect();
  paintedFrom = rulesetByName(ruleset.name) ? ruleset.name : null;
  setDirty(false);
  rsMsgOk(`✓ Saved “${ruleset.name}”`);
}

async function onRevert() {
  if (!rsDirty) return;
  const name = $('rs-select').value;
  const saved = rulesetByName(name);
  if (!saved) {
    setRsMsg('Nothing saved to revert to yet — Save first, or use New to start over.', true);
    return;
  }
  const yes = await appConfirm({
    title: 'Discard changes?',
    message: `Discard your edits to “${name}” and reload the saved version?`,
    okLabel: 'Discard changes',
    cancelLabel: 'Keep editing',
    danger: true,
  });
  if (!yes) return;
  renderEditor(saved, { fromStore: true });
  setRsMsg(`Reverted to the saved “${name}”.`);
}

async function onDelete() {
  const name = $('rs-select').value;
  if (!name) return;
  const saved = rulesetByName(name);
  const builtIn = Boolean(saved && saved.source === 'preset');
  const message = builtIn
    ? `Delete the built-in standard “${name}”?\n\nThis removes it from your saved standards and can’t be undone. Built-in standards are only restored if you clear the whole list.`
    : `Delete the standard “${name}”?\n\nThis removes it from your saved standards and can’t be undone.`;
  const yes = await appConfirm({ title: 'Delete standard', message, okLabel: 'Delete', danger: true });
  if (!yes) return;
  let answer;
  try {
    answer = await invoke('delete_ruleset', { name });
  } catch (error) {
    setRsMsg(`Couldn’t delete this standard: ${error}`, true);
    return;
  }
  takeStore(answer);
  const next = activeOrFirst();
  if (next) store.active = next.name;
  fillSelect();
  renderEditor(next || undefined, { fromStore: Boolean(next) });
  setRsMsg(`Deleted “${name}”.`);
}

// Takes a store returned by a command (import), refills the selectors and paints its active
// standard, or the first one.
export function adoptStore(answer) {
  takeStore(answer);
  const next = activeOrFirst();
  if (next) store.active = next.name;
  fillSelect();
  renderEditor(next || undefined, { fromStore: Boolean(next) });
  return next;
}

// ---------------------------------------------------------------- switching

// Returns false when the user kept their edits and the switch was declined.
async function switchTo(chosen) {
  if (rsDirty && chosen !== store.active) {
    const go = await confirmDiscardIfDirty();
    if (!go) {
      $('rs-select').value = store.active;
      const rail = $('rail-standard');
      if (rail) rail.value = store.active;
      return false;
    }
  }
  store.active = chosen;
  $('rs-select').value = chosen;
  mirrorRail();
  const saved = rulesetByName(chosen);
  if (saved) renderEditor(saved, { fromStore: true });
  setRsMsg('');
  return true;
}

export async function onRailStandardChange(name) {
  $('rs-select').value = name;
  const switched = await switchTo(name);
  if (!switched) return;
  mirrorRail();
  if (currentView() === 'audit' && !$('audit-results').hidden && getActiveFolder()) scan();
}

// ---------------------------------------------------------------- tabs and disclosure

function openDetails() { $('rs-details').open = true; }
export { openDetails };

export function showTab(key) {
  for (const tab of document.querySelectorAll('.rs-tab')) {
    const on = tab.dataset.tab === key;
    tab.classList.toggle('is-active', on);
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
    tab.tabIndex = on ? 0 : -1;
  }
  for (const panel of document.querySelectorAll('.rs-panel')) {
    const on = panel.id === `rs-panel-${key}`;
    panel.classList.toggle('is-off', !on);
    if (on) panel.removeAttribute('inert'); else panel.setAttribute('inert', '');
  }
}

function wireTabs() {
  const tabs = [...document.querySelectorAll('.rs-tab')];
  tabs.forEach((tab, i) => {
    tab.addEventListener('click', () => showTab(tab.dataset.tab));
    tab.addEventListener('keydown', (event) => {
      let next = null;
      if (event.key === 'ArrowRight' || event.key === 'ArrowDown') next = tabs[(i + 1) % tabs.length];
      else if (event.key === 'ArrowLeft' || event.key === 'ArrowUp') next = tabs[(i - 1 + tabs.length) % tabs.length];
      else if (event.key === 'Home') next = tabs[0];
      else if (event.key === 'End') next = tabs[tabs.length - 1];
      if (!next) return;
      event.preventDefault();
      showTab(next.dataset.tab);
      next.focus();
    });
  });
  showTab('fields');
}

function wirePopover() {
  const button = $('rs-cleanup-help');
  const pop = $('rs-cleanup-pop');
  const close = (refocus) => {
    if (pop.hidden) return;
    pop.hidden = true;
    button.setAttribute('aria-expanded', 'false');
    if (refocus) button.focus();
  };
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    const open = pop.hidden;
    pop.hidden = !open;
    button.setAttribute('aria-expanded', open ? 'true' : 'false');
  });
  document.addEventListener('click', (event) => {
    if (!pop.hidden && !pop.contains(event.target) && event.target !== button) close(false);
  });
  pop.querySelector('a').addEventListener('click', () => setTimeout(() => close(false), 0));
  pop.addEventListener('keydown', (event) => { if (event.key === 'Escape') { event.stopPropagation(); close(true); } });
  button.addEventListener('keydown', (event) => { if (event.key === 'Escape' && !pop.hidden) { event.stopPropagation(); close(true); } });
}

// ---------------------------------------------------------------- wiring

export function wireEditor() {
  buildMarkup();
  wireTabs();
  wirePopover();
  const body = $('rs-details');
  const markIfBody = (event) => {
    if ($('rs-panel-test').contains(event.target)) return;
    if (event.target.closest && event.target.closest('summary')) return;
    markDirty();
  };
  body.addEventListener('input', markIfBody);
  body.addEventListener('change', markIfBody);
  const step = $('config-step-2');
  step.addEventListener('input', () => paintExample());
  step.addEventListener('change', () => paintExample());
  const sepEdited = () => {
    const line = $('rs-title-sep-wrap').querySelector('.rs-problem');
    if (line) { line.remove(); if (rsSaveErrShown) setRsMsg(''); }
  };
  $('rs-separator').addEventListener('input', sepEdited);
  $('rs-title-sep').addEventListener('input', sepEdited);
  $('rs-title-on').addEventListener('change', () => {
    const on = $('rs-title-on').checked;
    if (on && $('rs-title-sep').value === '') $('rs-title-sep').value = '_';
    show($('rs-title-opts'), on);
  });
  $('rs-add-field').addEventListener('click', () => addFieldRow());
  $('rs-add-transform').addEventListener('click', () => addTransformRow());
  $('rs-save').addEventListener('click', () => onSave());
  $('rs-revert').addEventListener('click', () => onRevert());
  $('rs-delete').addEventListener('click', () => onDelete());
  $('rs-select').addEventListener('change', () => switchTo($('rs-select').value));
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    if (event.key !== 's' && event.key !== 'S') return;
    if ($('config-overlay').hidden) return;
    event.preventDefault();
    onSave();
  });
  setDirty(false);
}


// The sample token of one field, for other previews built from the editor's fields.
export { sampleToken as sampleTokenOf } from '../editor/logic.js';
