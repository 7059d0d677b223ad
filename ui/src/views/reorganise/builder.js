// The folder layout builder ("Folder layout", lo-overlay): the stored layouts, templates, an
// AI draft, the segment rows and a live preview placed by the core with the same code as the
// dry run. The Reorganize view always plans with the layout this editor holds, saved or not.
import { $, el, icon, setText, show } from '../../kit/dom.js';
import { setMessage } from '../../kit/message.js';
import { createModal } from '../../kit/modal.js';
import { focusHeading, focusLost } from '../../kit/focus.js';
import { requestGate } from '../../kit/requests.js';
import { invoke } from '../../core/bridge.js';
import { folder } from '../../core/folder.js';
import { current as standardInUse, onStandardsChange } from '../../core/standards.js';
import { sampleToken } from '../../kit/sample_token.js';
import { appConfirm } from '../../frame/app_dialog.js';
import {
  LO_TEMPLATES, SEG_LABEL, blankLayout, buildPreviewTree, copyLayout, layoutFromEditor, previewNames, rootName,
} from './logic.js';
import { renderTree } from './tree.js';

const PREVIEW_DELAY_MS = 180;

let layoutStore = { active: '', layouts: [] };
let loDirty = false;
let previewTimer = null;
let modal = null;
let heldDryRun = () => ({ plans: [], root: '' });
const previewGate = requestGate();

function message(text, isError = false) {
  setMessage($('lo-msg'), text, { error: isError });
}

function aiMessage(text, isError = false) {
  setMessage($('lo-ai-msg'), text, { error: isError });
}

function setDirty(dirty) {
  loDirty = dirty;
  const save = $('lo-save');
  save.disabled = !dirty;
  setText(save, dirty ? 'Save layout' : 'Saved ✓');
}

// An edit: the first after a clean state clears the message line.
function edited({ preview = true } = {}) {
  if (!loDirty) message('');
  setDirty(true);
  if (preview) schedulePreview();
}

function iconButton(label, title, glyph, onClick) {
  return el('button', { type: 'button', className: 'btn ghost small icon-only', title, aria: { label }, on: { click: onClick } }, glyph);
}

function segmentRow(segment) {
  const type = segment.type === 'literal' || segment.type === 'field' ? segment.type : 'ext';
  const row = el('div', { className: 'lo-seg', dataset: { type }, role: 'listitem' },
    el('span', { className: 'lo-seg-label' }, SEG_LABEL[type]));
  if (type === 'ext') {
    row.append(el('span', { className: 'lo-seg-note' }, 'the file’s extension (dwg, pdf, …)'));
  } else {
    row.append(el('input', {
      type: 'text',
      className: 'lo-seg-input',
      value: String((type === 'literal' ? segment.value : segment.name) ?? ''),
      placeholder: type === 'literal' ? 'folder name, e.g. Drawings' : 'field name from the standard, e.g. Discipline',
      aria: { label: SEG_LABEL[type] },
      on: { input: () => edited() },
    }));
  }
  row.append(
    iconButton('Move segment up', 'Move up', '↑', () => {
      if (row.previousElementSibling) { row.previousElementSibling.before(row); edited(); }
    }),
    iconButton('Move segment down', 'Move down', '↓', () => {
      if (row.nextElementSibling) { row.nextElementSibling.after(row); edited(); }
    }),
    iconButton('Remove segment', 'Remove segment', '×', () => { row.remove(); edited(); }));
  return row;
}

// The editor's layout: name and texts trimmed, an empty fallback read as "Unsorted".
export function readLayout() {
  const rows = [...$('lo-segments').children].map((row) => ({
    type: row.dataset.type,
    text: row.querySelector('.lo-seg-input')?.value ?? '',
  }));
  return layoutFromEditor($('lo-name').value, $('lo-fallback').value, rows);
}

export function editorLayoutName() {
  const name = $('lo-name');
  return name ? name.value.trim() : '';
}

function paintLayout(layout) {
  const l = layout || blankLayout();
  $('lo-name').value = String(l.name ?? '');
  $('lo-fallback').value = typeof l.fallback === 'string' ? l.fallback : 'Unsorted';
  $('lo-segments').replaceChildren(...(Array.isArray(l.segments) ? l.segments : []).map(segmentRow));
  schedulePreview();
}

function fillList() {
  const list = $('lo-list');
  list.replaceChildren(...layoutStore.layouts.map((l) => el('option', { value: l.name }, l.name)));
  const index = layoutStore.layouts.findIndex((l) => l.name === layoutStore.active);
  list.selectedIndex = index;
}

function layoutToShow() {
  return layoutStore.layouts.find((l) => l.name === layoutStore.active) || layoutStore.layouts[0] || null;
}

function adoptStore(answer) {
  if (!answer || !Array.isArray(answer.layouts)) return false;
  layoutStore = { active: String(answer.active ?? ''), layouts: answer.layouts };
  fillList();
  return true;
}

export async function loadLayouts() {
  try {
    adoptStore(await invoke('list_layouts', {}));
  } catch (error) {
    message(`Couldn’t load layouts: ${error}`, true);
    return;
  }
  const shown = layoutToShow();
  if (shown && $('lo-list').selectedIndex < 0) $('lo-list').selectedIndex = layoutStore.layouts.indexOf(shown);
  paintLayout(shown);
  setDirty(false);
}

// A template, a blank layout or an AI draft is nothing stored: no list entry stays selected.
function paintUnsaved(layout, note) {
  $('lo-list').selectedIndex = -1;
  paintLayout(copyLayout(layout));
  setDirty(true);
  message(note);
}

async function saveLayout() {
  const layout = readLayout();
  if (!layout.name) {
    message('Give the layout a name first.', true);
    $('lo-name').focus();
    return;
  }
  if (layout.segments.length === 0) {
    message('Add at least one folder segment.', true);
    return;
  }
  let answer;
  try {
    answer = await invoke('save_layout', { layout });
  } catch (error) {
    message(`Couldn’t save this layout: ${error}`, true);
    return;
  }
  adoptStore(answer);
  setDirty(false);
  message(`Saved “${layout.name}”.`);
  // Save turns into the disabled "Saved ✓": the focus goes to the dialog's heading.
  if (focusLost()) focusHeading($('lo-title'));
}

async function deleteLayout() {
  const list = $('lo-list');
  if (list.selectedIndex < 0) return;
  const name = list.value;
  const sure = await appConfirm({
    title: 'Delete layout',
    message: `Delete the layout “${name}”? This can’t be undone.`,
    okLabel: 'Delete',
    danger: true,
  });
  if (!sure) return;
  let answer;
  try {
    answer = await invoke('delete_layout', { name });
  } catch (error) {
    message(`Couldn’t delete this layout: ${error}`, true);
    return;
  }
  adoptStore(answer);
  const shown = layoutToShow();
  if (shown) $('lo-list').selectedIndex = layoutStore.layouts.indexOf(shown);
  paintLayout(shown);
  setDirty(false);
  message(`Deleted “${name}”.`);
}

async function draftWithAi() {
  const input = $('lo-ai-input');
  const instruction = input.value.trim();
  if (!instruction) {
    aiMessage('Describe how you want files foldered first.');
    input.focus();
    return;
  }
  const button = $('lo-ai-draft');
  button.disabled = true;
  aiMessage('Drafting with AI…');
  try {
    const layout = await invoke('ai_suggest_layout', { instruction, ruleset: standardInUse() });
    paintUnsaved(layout, 'Drafted by AI — review the segments, then Save. Nothing moves until you preview and approve.');
    aiMessage('Drafted — review & edit the segments below, then Save.');
  } catch (error) {
    aiMessage(String(error), true);
  } finally {
    button.disabled = false;
  }
}

export function refreshBuilderStandard() {
  const name = standardInUse()?.name;
  setText($('lo-std'), (typeof name === 'string' && name.trim()) || 'the active standard');
}

export function schedulePreview() {
  if (previewTimer !== null) clearTimeout(previewTimer);
  previewTimer = setTimeout(() => { previewTimer = null; runPreview(); }, PREVIEW_DELAY_MS);
}

async function runPreview() {
  const layout = readLayout();
  const area = $('lo-preview');
  // Until the standards have loaded there is nothing to place names by; their arrival
  // schedules the preview again.
  if (!standardInUse()) return;
  if (layout.segments.length === 0) {
    previewGate.cancel();
    setText($('lo-source'), '');
    setText(area, el('p', { className: 'lo-hint' }, 'Add a folder segment above to see where your files will land.'));
    return;
  }
  const held = heldDryRun();
  const shared = folder();
  const { names, source } = previewNames({
    plans: held.plans, planRoot: held.root, sharedFolder: shared, ruleset: standardInUse(), sampleToken,
  });
  setText($('lo-source'), `· ${source}`);
  const ticket = previewGate.next();
  let rows;
  try {
    rows = await invoke('preview_layout', { layout, ruleset: standardInUse(), names });
  } catch (error) {
    if (!previewGate.isCurrent(ticket)) return;
    setText(area, el('p', { className: 'lo-hint is-error' }, `Couldn’t build the preview: ${error}`));
    return;
  }
  // Only the newest request paints, and only for the folder still shared.
  if (!previewGate.isCurrent(ticket) || folder() !== shared) return;
  renderLayoutPreview(Array.isArray(rows) ? rows : [], layout.fallback, shared && held.root ? rootName(held.root) : 'This folder');
}

export function renderLayoutPreview(rows, fallback, rootLabel = 'This folder') {
  const { root, parked } = buildPreviewTree(rows, fallback);
  const ctx = { kind: 'preview', parked, selection: new Set(), newFolders: new Set(), folderBoxes: [], fileBoxes: [] };
  $('lo-preview').replaceChildren(renderTree(root, rootLabel, ctx));
}

export function openLayoutBuilder(returnTo) {
  refreshBuilderStandard();
  schedulePreview();
  modal.open($('lo-list'));
  void returnTo;
}

function build() {
  const overlay = el('div', {
    className: 'onboard-overlay lo-overlay', id: 'lo-overlay', role: 'dialog', aria: { modal: 'true', labelledby: 'lo-title' }, hidden: true,
  },
  el('div', { className: 'modal lo-panel', id: 'lo-panel' },
    el('div', { className: 'lo-top' },
      el('h2', { id: 'lo-title' }, 'Folder layout'),
      el('button', { type: 'button', className: 'btn ghost icon-only', id: 'lo-close', aria: { label: 'Close layout editor' }, on: { click: () => modal.close() } }, '×')),
    el('div', { className: 'lo-list-row' },
      el('select', { id: 'lo-list', aria: { label: 'Saved layouts' }, on: { change: () => chooseFromList() } }),
      el('div', { className: 'lo-list-actions' },
        el('button', {
          type: 'button', className: 'btn ghost small', id: 'lo-new', title: 'Start a blank layout — the templates and AI draft below are the other ways in',
          on: { click: () => newBlank() },
        }, 'New blank'),
        el('button', { type: 'button', className: 'btn ghost small danger-text', id: 'lo-delete', on: { click: () => deleteLayout() } }, 'Delete'))),
    el('div', { className: 'lo-section' },
      el('h3', {}, 'Start from a template'),
      el('p', { className: 'lo-hint' }, 'a common structure to tweak — nothing is saved until you hit Save'),
      el('div', { className: 'lo-templates', id: 'lo-templates' })),
    el('div', { className: 'lo-section', id: 'lo-ai-row' },
      el('h3', {}, 'Draft with AI'),
      el('p', { className: 'lo-hint' }, 'describe your folder structure in plain English; review & edit the segments before saving'),
      el('div', { className: 'lo-ai-line' },
        el('input', {
          type: 'text', id: 'lo-ai-input', aria: { label: 'Describe the folder structure' },
          placeholder: 'e.g. a Drawings folder, then a subfolder per Discipline, then by file type; unsortable files in Unsorted',
          on: { keydown: (e) => { if (e.key === 'Enter') { e.preventDefault(); draftWithAi(); } } },
        }),
        el('button', { type: 'button', className: 'btn ghost small', id: 'lo-ai-draft', on: { click: () => draftWithAi() } }, 'Draft')),
      el('p', { className: 'lo-msg', id: 'lo-ai-msg', aria: { live: 'polite' } })),
    el('div', { className: 'lo-fields' },
      el('div', { className: 'lo-field' },
        el('label', { htmlFor: 'lo-name' }, 'Layout name'),
        el('input', { type: 'text', id: 'lo-name', on: { input: () => edited({ preview: false }) } })),
      el('div', { className: 'lo-field' },
        el('label', { htmlFor: 'lo-fallback' }, 'Fallback folder'),
        el('input', { type: 'text', id: 'lo-fallback', placeholder: 'Unsorted', on: { input: () => edited() } }),
        el('p', { className: 'lo-hint' }, 'where files that can’t be sorted go, so nothing is ever lost'))),
    el('div', { className: 'lo-section' },
      el('h3', {}, 'Folder segments'),
      el('p', { className: 'lo-hint' }, 'outermost → innermost · a file lands at root / segments / its name'),
      el('div', { className: 'lo-add' },
        el('button', { type: 'button', className: 'btn ghost small', id: 'lo-add-literal', on: { click: () => addSegment({ type: 'literal', value: '' }) } }, '+ Folder name'),
        el('button', { type: 'button', className: 'btn ghost small', id: 'lo-add-field', on: { click: () => addSegment({ type: 'field', name: '' }) } }, '+ Field'),
        el('button', { type: 'button', className: 'btn ghost small', id: 'lo-add-ext', on: { click: () => addSegment({ type: 'ext' }) } }, '+ Extension')),
      el('div', { className: 'lo-segments', id: 'lo-segments', role: 'list', aria: { label: 'Folder segments' } }),
      el('p', { className: 'lo-help', id: 'lo-help' }, 'Field segments read values from your ', el('b', { id: 'lo-std' }, 'the active standard'),
        ' (change it in the Standard selector on the left). A file whose value can’t be read parks in the fallback folder.')),
    el('div', { className: 'lo-section' },
      el('h3', {}, 'Preview ', el('span', { className: 'lo-hint', id: 'lo-source' })),
      el('div', { className: 'lo-preview', id: 'lo-preview' })),
    el('div', { className: 'lo-bottom' },
      el('button', { type: 'button', className: 'btn primary', id: 'lo-save', disabled: true, on: { click: () => saveLayout() } }, 'Saved ✓'),
      el('p', { className: 'lo-msg', id: 'lo-msg', aria: { live: 'polite' } }))));
  document.body.append(overlay);
  $('lo-list').size = 5;  // a list box, not a drop-down
  $('lo-templates').append(...LO_TEMPLATES.map((t) => el('button', {
    type: 'button', className: 'btn ghost small',
    on: { click: () => paintUnsaved(t.layout, `Loaded “${t.label}” — tweak the segments below, then Save.`) },
  }, t.label)));
  return overlay;
}

function addSegment(segment) {
  $('lo-segments').append(segmentRow(segment));
  edited();
}

function chooseFromList() {
  const name = $('lo-list').value;
  layoutStore = { ...layoutStore, active: name };
  paintLayout(layoutStore.layouts.find((l) => l.name === name) || null);
  setDirty(false);
  message('');
}

function newBlank() {
  paintUnsaved(blankLayout(), 'New layout — edit and Save.');
  $('lo-name').focus();
  $('lo-name').select();
}

export function wireLayoutBuilder(options = {}) {
  if (typeof options.heldDryRun === 'function') heldDryRun = options.heldDryRun;
  const overlay = build();
  modal = createModal(overlay, { panel: $('lo-panel') });
  paintLayout(blankLayout());
  setDirty(false);
  refreshBuilderStandard();
  onStandardsChange(() => {
    refreshBuilderStandard();
    schedulePreview();
  });
  loadLayouts();
}
