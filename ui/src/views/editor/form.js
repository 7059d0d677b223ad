// The form of one standard in the setup modal's second step: its markup (fields, title tail,
// scope and clean-up rules, the tester's tab), reading it back, the check before Save with
// its lines under the controls, the live example, painting a standard into it, and its tabs.
// Whatever the form holds, saved or not, is the standard in use: every change is handed to
// the model (core/standards.js), and every view sends the model's copy to the core.
import { $, el, setText, show } from '../../kit/dom.js';
import { setCurrent } from '../../core/standards.js';
import { markSelected, wireTabList } from '../../kit/tabs.js';
import {
  TITLE_CASES, STANDARD_INFO, BADGE_TIPS, EMPTY_LIST_NOTE, blankRuleset, splitList, splitExtensions, liveSeparator,
  buildExampleName, exampleState, validateDraft, deepCopy,
} from './logic.js';
import { isDirty, setDirty, markDirty, clearSaveError, forgetSaveError } from './messages.js';
import {
  caseSelect, makeFieldRow, makeTransformRow, addFieldRow, addTransformRow, rowType, readControlParams, kindFromRow,
  onRowsEdited, patternError, settlePatternChecks,
} from './field_rows.js';

// The stored standard the editor was last painted from (null for drafts), so Export can tell
// whether the editor still shows exactly what it would write.
let paintedFrom = null;
const paintHooks = [];

export function editorShowsSaved(name) {
  return !isDirty() && paintedFrom !== null && paintedFrom === name;
}

export function setPaintedFrom(name) { paintedFrom = name; }

// ---------------------------------------------------------------- building the form

function labelled(text, control, hint) {
  return el('label', { className: 'rs-label' }, el('span', { className: 'rs-label-text' }, text),
    hint ? el('span', { className: 'rs-hint' }, hint) : null, control);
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
        patternError: type === 'regex' ? patternError(row) : null,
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

// Brings every pattern's check up to date before the check before Save.
export function settlePatterns() { return settlePatternChecks(fieldRows()); }

// The check before Save. With `paint`, each problem is shown under its control.
export function validateEditor(paint = false) {
  const problems = validateDraft(readDraft()).map((p) => ({ ...p, control: problemControl(p), where: p.control }));
  if (paint) {
    clearProblemLines();
    for (const p of problems) {
      const line = el('p', { className: 'rs-problem' }, `⚠ ${p.message}`);
      if (p.where === 'titleSeparator') $('rs-title-sep-wrap').append(line);
      else if (p.where === 'addField') $('fields').after(line);
      else {
        const row = fieldRows()[p.row];
        // The problem line says what the pattern's own note said: one of them is enough.
        const note = row.querySelector('.rs-pattern-note');
        if (note) note.hidden = true;
        row.append(line);
      }
    }
  }
  return problems;
}

// ---------------------------------------------------------------- live example and note

export function paintExample() {
  const r = readRuleset();
  if (!r) return;
  setCurrent(r);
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
  forgetSaveError();
  // A draft (a template, a learned or AI standard) is unsaved work from the first paint, so
  // loading another one asks first; a saved standard or an empty blank form is clean.
  setDirty(Boolean(ruleset) && !fromStore);
}

// ---------------------------------------------------------------- tabs and disclosure

function openDetails() { $('rs-details').open = true; }
export { openDetails };

function editorTabs() { return [...document.querySelectorAll('.rs-tab')]; }

export function showTab(key) {
  markSelected(editorTabs(), editorTabs().find((t) => t.dataset.tab === key) || null);
  for (const panel of document.querySelectorAll('.rs-panel')) {
    const on = panel.id === `rs-panel-${key}`;
    panel.classList.toggle('is-off', !on);
    if (on) panel.removeAttribute('inert'); else panel.setAttribute('inert', '');
  }
}

function wireTabs() {
  wireTabList(editorTabs, { onSelect: (tab) => showTab(tab.dataset.tab), followFocus: true });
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
  onRowsEdited(() => paintExample());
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
    if (line) { line.remove(); clearSaveError(); }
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
  setDirty(false);
}
