// The standard step's DOM, built once: the header's buttons beside the saved-standards
// selector, the New menu, the standard note, the live example and the "Edit fields & options"
// disclosure with its three tabs and the save row. Hands back the nodes the rest fills in; the
// rows of the two lists are built by field_rows.js and cleanup_rows.js.
import { $, el } from '../../kit/dom.js';
import { TITLE_CASES } from './logic.js';
import { buildNewMenu } from './new_menu_build.js';

export function caseSelect(options, className) {
  return el('select', { className }, options.map((c) => el('option', { value: c.value }, c.label)));
}

function labelled(text, control, hint) {
  return el('label', { className: 'rs-label' }, el('span', { className: 'rs-label-text' }, text),
    hint ? el('span', { className: 'rs-hint' }, hint) : null, control);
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

function headButtons() {
  const button = (id, title, text, extra = {}) => el('button', { type: 'button', className: 'btn ghost small', id, title, ...extra }, text);
  return {
    newButton: button('rs-new', 'Choose how to start a new standard', 'New', { aria: { haspopup: 'true', expanded: 'false', controls: 'startfrom' } }),
    importButton: button('rs-import', 'Import a standard from a .dvstd file', 'Import…'),
    exportButton: button('rs-export', 'Export the selected standard to a shareable .dvstd file', 'Export…'),
    deleteButton: el('button', { type: 'button', className: 'btn ghost small', id: 'rs-delete' }, 'Delete'),
  };
}

export function build() {
  const input = (id, props = {}) => el('input', { type: 'text', id, ...props });
  const check = (id) => el('input', { type: 'checkbox', id });
  const ui = {
    ...headButtons(),
    select: $('rs-select'),
    msg: $('rs-msg'),
    // The Audit's setup dialog, which holds the editor: Ctrl+S saves only while it is open.
    setup: $('config-overlay'),
    menu: el('div', { className: 'startfrom', id: 'startfrom', hidden: true }),
    kindNote: el('div', { className: 'rs-kind-note', id: 'rs-kind-note', hidden: true }),
    exampleName: el('span', { className: 'rs-example-name mono', id: 'rs-example-name' }, '—'),
    exampleState: el('span', { className: 'rs-example-state', id: 'rs-example-state' }),
    name: input('rs-name', { className: 'rs-wide' }),
    allowedExt: input('rs-allowed-ext', { placeholder: 'dwg, dxf, pdf' }),
    lowercaseExt: check('rs-lowercase-ext'),
    separator: input('rs-separator', { className: 'rs-sep' }),
    addField: el('button', { type: 'button', className: 'btn ghost small', id: 'rs-add-field' }, '+ Add field'),
    fields: el('div', { className: 'rs-field-list', id: 'fields' }),
    titleOn: check('rs-title-on'),
    titleSep: input('rs-title-sep', { className: 'rs-sep', placeholder: '_' }),
    titleCase: caseSelect(TITLE_CASES, 'rs-title-case'),
    titleOptional: check('rs-title-opt'),
    applyExt: input('rs-apply-ext', { placeholder: 'dwg, dxf' }),
    ignore: input('rs-ignore', { placeholder: '*.bak, *.tmp, ~$*, Thumbs.db, _archive' }),
    cleanupHelp: el('button', { type: 'button', className: 'rs-help-btn', id: 'rs-cleanup-help', aria: { label: 'About cleanup transforms', expanded: 'false', controls: 'rs-cleanup-pop' } }, '?'),
    cleanupPop: cleanupPopover(),
    addTransform: el('button', { type: 'button', className: 'btn ghost small', id: 'rs-add-transform' }, '+ Add cleanup rule'),
    transforms: el('div', { className: 'rs-transform-list', id: 'transforms' }),
    testInput: input('rs-test-input', { className: 'rs-wide', placeholder: 'e.g. ProjA-A-101-2026.dwg' }),
    testOut: el('div', { className: 'rs-test-out', id: 'rs-test-out', hidden: true }),
    save: el('button', { type: 'button', className: 'btn primary', id: 'rs-save' }, 'Save standard'),
    revert: el('button', { type: 'button', className: 'btn ghost', id: 'rs-revert', title: 'Discard your changes and reload the saved standard', disabled: true }, 'Revert'),
    dirtyMark: el('span', { className: 'rs-dirty', id: 'rs-dirty', hidden: true }, '● Unsaved changes'),
    liveSeparators: [el('span', { className: 'rs-live-sep' }, '-'), el('span', { className: 'rs-live-sep' }, '-')],
    tabs: [tabButton('fields', 'Fields', true), tabButton('scope', 'Scope & cleanup', false), tabButton('test', 'Test', false)],
  };
  ui.separator.maxLength = 3;
  ui.titleSep.maxLength = 3;
  ui.testInput.setAttribute('autocomplete', 'off');
  ui.testInput.setAttribute('spellcheck', 'false');
  const head = document.querySelector('#config-step-2 .std-head');
  if (head) head.append(el('div', { className: 'std-actions' }, ui.newButton, ui.importButton, ui.exportButton, ui.deleteButton));

  ui.titleSepWrap = el('div', { className: 'rs-title-sep-wrap', id: 'rs-title-sep-wrap' },
    labelled('Title separator', ui.titleSep, el('span', {}, 'must differ from the field separator “', ui.liveSeparators[0], '”')));
  ui.titleOpts = el('div', { className: 'rs-title-opts', id: 'rs-title-opts', hidden: true },
    ui.titleSepWrap,
    labelled('Title case', ui.titleCase),
    el('label', { className: 'rs-check' }, ui.titleOptional, ' Title optional ',
      el('span', { className: 'rs-hint' }, 'a name without a title still complies')));
  // Every panel starts off; the tabs show Fields once they are wired.
  const panel = (key, ...children) => el('div', {
    className: 'rs-panel is-off', id: `rs-panel-${key}`, role: 'tabpanel', aria: { labelledby: `rs-tab-${key}` },
  }, ...children);
  ui.panels = [
    panel('fields',
      labelled('Standard name', ui.name),
      el('div', { className: 'rs-row2' },
        labelled('Allowed extensions', ui.allowedExt, 'comma-separated · blank = any'),
        el('label', { className: 'rs-check' }, ui.lowercaseExt, ' Lowercase extensions')),
      el('div', { className: 'rs-fields-head' },
        el('span', { className: 'rs-label-text' }, 'Fields'), el('span', { className: 'rs-hint' }, 'in order, left → right'),
        el('label', { className: 'rs-sep-label' }, 'joined by ', ui.separator),
        ui.addField),
      el('div', { className: 'rs-cols', aria: { hidden: 'true' } },
        el('span', {}, ''), el('span', {}, 'Field name'), el('span', {}, 'Type'), el('span', {}, 'Value / format'), el('span', {}, 'Case'), el('span', {}, 'Optional'), el('span', {}, '')),
      ui.fields,
      el('div', { className: 'rs-title-tail' },
        el('label', { className: 'rs-check' }, ui.titleOn, ' Ends with a free-text title'),
        ui.titleOpts)),
    panel('scope',
      labelled('Apply standard only to', ui.applyExt,
        'comma-separated file types · blank = check all files · listed types are checked, all others left untouched (not flagged)'),
      labelled('Ignore files & folders', ui.ignore, 'comma-separated globs · * and ? wildcards · matched on each file and folder name'),
      el('div', { className: 'rs-cleanup-head' },
        el('span', { className: 'rs-label-text' }, 'Cleanup transforms'),
        el('span', { className: 'rs-pop-wrap' }, ui.cleanupHelp, ui.cleanupPop),
        ui.addTransform),
      el('p', { className: 'rs-note' }, 'The name is split on the field separator “', ui.liveSeparators[1],
        '” before your fields are checked — keep replacements from introducing or depending on it.'),
      ui.transforms),
    panel('test',
      labelled('Test a file name', ui.testInput, 'try a sample name against this standard (read-only; nothing is renamed)'),
      ui.testOut),
  ];
  ui.summary = el('summary', {}, 'Edit fields & options');
  ui.details = el('details', { className: 'rs-details', id: 'rs-details' },
    ui.summary,
    el('div', { className: 'rs-tabs', role: 'tablist', aria: { label: 'Standard editor' } }, ui.tabs),
    ui.panels,
    el('div', { className: 'rs-save-row' }, ui.save, ui.revert, ui.dirtyMark));
  $('standard-editor').replaceChildren(
    ui.menu,
    ui.kindNote,
    el('div', { className: 'rs-example' },
      el('span', { className: 'rs-label-text' }, 'Example'), el('span', { className: 'rs-hint' }, 'a name built from the fields below; updates as you edit'),
      el('div', { className: 'rs-example-line' }, ui.exampleName, ui.exampleState)),
    ui.details);
  Object.assign(ui, buildNewMenu(ui.menu));
  return ui;
}
