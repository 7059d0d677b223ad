// Bringing a standard into the editor, or one out of the library: the New menu (blank, a
// starter template, learning from a folder or from example names), Import and Export of
// standard files. A draft only lands in the editor; nothing is stored until Save.
import { $, el, show } from '../../kit/dom.js';
import { invoke, dialog, hasOpenDialog, hasSaveDialog } from '../../core/bridge.js';
import { rulesetByName, current } from '../../core/standards.js';
import { markSelected, wireTabList } from '../../kit/tabs.js';
import { appAlert } from '../../frame/app_dialog.js';
import { renderEditor, onPaint, openDetails, editorShowsSaved } from './form.js';
import { adoptStore } from './actions.js';
import { confirmDiscardIfDirty, setRsMsg, rsMsgOk, revealRsMsg } from './messages.js';
import { deepCopy, splitExampleLines, suggestExportName, exportStamp } from './logic.js';
import { buildAiPanels } from './ai_panels.js';

export const METHODS = [
  { key: 'template', title: 'A template', line: 'Pick a common naming shape and tweak it.' },
  { key: 'folder', title: 'A folder', line: 'Reverse-engineer the convention your files already use.' },
  { key: 'examples', title: 'Example names', line: 'Paste a few filenames that are already named correctly.' },
  { key: 'ai', title: 'Plain English', line: 'Describe the standard in a sentence.' },
  { key: 'memo', title: 'A memo', line: 'Paste your firm’s naming-standard document.' },
];

let builtinTemplates = [];

export function getTemplates() { return builtinTemplates; }

function panelHead(title, hint) {
  return el('div', { className: 'sf-panel-head' }, el('b', {}, title), ' ', el('span', { className: 'rs-hint' }, hint));
}

function buildMenu() {
  const menu = $('startfrom');
  const tabs = el('div', { className: 'sf-tabs', role: 'tablist', aria: { label: 'Start a new standard from' } },
    METHODS.map((m, i) => el('button', {
      type: 'button', className: 'sf-tab', id: `sf-tab-${m.key}`, role: 'tab', tabIndex: i === 0 ? 0 : -1,
      dataset: { method: m.key }, aria: { selected: 'false', expanded: 'false', controls: `sf-panel-${m.key}` },
    }, el('span', { className: 'sf-tab-title' }, m.title), el('span', { className: 'sf-tab-line' }, m.line))));
  const templateSelect = el('select', { id: 'sf-template', aria: { label: 'Template' } });
  const folderButton = el('button', { type: 'button', className: 'btn ghost small', id: 'sf-folder-choose' }, 'Choose a folder…');
  const subfolders = el('input', { type: 'checkbox', id: 'sf-recursive', checked: true });
  const examples = el('textarea', { id: 'sf-examples', placeholder: 'A-101.dwg\nA-102-R1.dwg\nS-201.dwg\nM-101.dwg', aria: { label: 'Example file names, one per line' } });
  examples.rows = 5;
  examples.setAttribute('spellcheck', 'false');
  const panel = (key, ...children) => el('div', { className: 'sf-panel', id: `sf-panel-${key}`, role: 'tabpanel', aria: { labelledby: `sf-tab-${key}` }, hidden: true }, ...children);
  menu.replaceChildren(
    el('div', { className: 'sf-head' }, el('b', {}, 'Start a new standard from'), ' ',
      el('span', { className: 'rs-hint' }, '— pick a starting point; you’ll review & edit the fields before saving')),
    tabs,
    panel('template', panelHead('A common naming shape you can tweak', 'no AI · nothing applied until you Save'),
      el('div', { className: 'sf-row' }, templateSelect, el('button', { type: 'button', className: 'btn ghost small', id: 'sf-template-use', disabled: true }, 'Use template'))),
    panel('folder', panelHead('Pick a folder and Dravolint drafts a standard from the names your files already use', 'no AI · reads names only, never contents'),
      el('div', { className: 'sf-row' }, folderButton, el('label', { className: 'rs-check' }, subfolders, ' Include subfolders'))),
    panel('examples', panelHead('Paste a few filenames that are already named correctly', 'no AI · one per line'),
      examples, el('div', { className: 'sf-row' }, el('button', { type: 'button', className: 'btn ghost small', id: 'sf-examples-build' }, 'Build from these names'))),
    panel('ai'),
    panel('memo'),
    el('div', { className: 'sf-blank' },
      el('button', { type: 'button', className: 'btn ghost small', id: 'sf-blank' }, 'Start blank'), ' ',
      el('span', { className: 'rs-hint' }, '— build the fields by hand')));
}

// ---------------------------------------------------------------- opening and closing

function menuOpen() { return !$('startfrom').hidden; }

function methodTabs() { return [...document.querySelectorAll('.sf-tab')]; }

function openMethod(key) {
  const tabs = methodTabs();
  markSelected(tabs, tabs.find((t) => t.dataset.method === key) || null, { className: 'is-open', expanded: true });
  for (const m of METHODS) show($(`sf-panel-${m.key}`), m.key === key);
  if (key) {
    const first = $(`sf-panel-${key}`).querySelector('input:not([disabled]), select:not([disabled]), textarea:not([disabled]), button:not([disabled])');
    if (first) first.focus();
  }
}

function currentMethod() {
  const tab = methodTabs().find((t) => t.classList.contains('is-open'));
  return tab ? tab.dataset.method : null;
}

export function closeNewMenu() {
  const wasOpen = menuOpen();
  openMethod(null);
  const tabs = methodTabs();
  tabs.forEach((t, i) => { t.tabIndex = i === 0 ? 0 : -1; });
  $('startfrom').hidden = true;
  $('rs-new').setAttribute('aria-expanded', 'false');
  if (wasOpen) openDetails();
}

function toggleNewMenu() {
  if (menuOpen()) { closeNewMenu(); return; }
  const menu = $('startfrom');
  menu.hidden = false;
  $('rs-new').setAttribute('aria-expanded', 'true');
  menu.scrollIntoView({ block: 'nearest' });
  methodTabs()[0].focus();
  setRsMsg('Pick a starting point, or Start blank to build by hand.');
}

// A method tab opens its panel, or closes it when it is the open one; the arrow keys only
// move between the tabs.
function wireMethodTabs() {
  wireTabList(methodTabs, {
    onSelect: (tab) => openMethod(currentMethod() === tab.dataset.method ? null : tab.dataset.method),
  });
}

// ---------------------------------------------------------------- the methods

async function startBlank() {
  if (!(await confirmDiscardIfDirty())) return;
  renderEditor();
  const name = $('rs-name');
  name.focus();
  name.select();
  setRsMsg('Blank standard — edit and Save.');
}

export async function loadTemplates() {
  const use = $('sf-template-use');
  try {
    const answer = await invoke('list_templates');
    builtinTemplates = Array.isArray(answer) ? answer : [];
  } catch {
    builtinTemplates = [];
  }
  const select = $('sf-template');
  select.replaceChildren(...builtinTemplates.map((t) => el('option', { value: t.name }, t.name)));
  select.selectedIndex = -1;
  use.disabled = builtinTemplates.length === 0;
}

async function useTemplate() {
  const name = $('sf-template').value;
  const template = builtinTemplates.find((t) => t.name === name);
  if (!template) { setRsMsg('Pick a template first.', true); return; }
  if (!(await confirmDiscardIfDirty())) return;
  renderEditor(deepCopy(template));
  setRsMsg('Loaded a template — rename it, tweak the fields, then Save. Nothing is renamed until you scan and approve.');
}

async function learnFolder() {
  if (!hasOpenDialog()) { setRsMsg('Folder picker unavailable in this build.', true); return; }
  if (!(await confirmDiscardIfDirty())) return;
  let chosen = null;
  try {
    chosen = await dialog.open({ directory: true, multiple: false, title: 'Choose a folder to learn the naming pattern from' });
  } catch (error) {
    setRsMsg(`Couldn’t learn a pattern: ${error}`, true);
    return;
  }
  if (typeof chosen !== 'string' || chosen === '') return;
  const button = $('sf-folder-choose');
  const recursive = $('sf-recursive').checked;
  button.disabled = true;
  setRsMsg(recursive ? 'Learning this folder’s naming pattern (including subfolders)…' : 'Learning this folder’s naming pattern…');
  try {
    const result = await invoke('infer_ruleset', { path: chosen, recursive });
    renderEditor(result.ruleset);
    setRsMsg(result.summary || '');
    revealRsMsg();
  } catch (error) {
    setRsMsg(`Couldn’t learn a pattern: ${error}`, true);
  } finally {
    button.disabled = false;
  }
}

async function buildFromExamples() {
  const area = $('sf-examples');
  const names = splitExampleLines(area.value);
  if (names.length < 3) {
    setRsMsg('Paste at least 3 example file names (one per line) to build a standard.', true);
    area.focus();
    return;
  }
  if (!(await confirmDiscardIfDirty())) return;
  const button = $('sf-examples-build');
  button.disabled = true;
  setRsMsg('Building a standard from your examples…');
  try {
    const result = await invoke('infer_ruleset_from_names', { names });
    renderEditor(result.ruleset);
    setRsMsg(result.summary || '');
    revealRsMsg();
  } catch (error) {
    setRsMsg(`Couldn’t build a standard: ${error}`, true);
  } finally {
    button.disabled = false;
  }
}

// ---------------------------------------------------------------- Export and Import

// Export writes the saved standard named by the selector. When the editor shows something
// else (unsaved edits, a draft, another standard), the messages say which one is written.
function exportNotice(name) {
  if (editorShowsSaved(name)) return '';
  const editing = current();
  const editingName = editing ? editing.name : '';
  if (editingName && editingName !== name) return `Exporting the saved “${name}”, not “${editingName}” in the editor — Save that first to export it.`;
  return `Exporting the saved “${name}” — your unsaved edits aren’t included; Save first to export them.`;
}

async function onExport() {
  const name = $('rs-select').value;
  if (!name || !rulesetByName(name)) { setRsMsg('Pick a saved standard to export first.', true); return; }
  const saved = rulesetByName(name);
  if (saved.source === 'preset') {
    await appAlert({
      title: 'Can’t export a built-in standard',
      message: `“${name}” is a built-in standard, so it can’t be exported.\n\nTo share it, change its name at the top of the editor and Save — that copy is yours and can be exported.`,
      okLabel: 'Got it',
    });
    return;
  }
  if (!hasSaveDialog()) { setRsMsg('Save dialog unavailable in this build.', true); return; }
  const notice = exportNotice(name);
  if (notice) setRsMsg(notice);
  let path = null;
  try {
    path = await dialog.save({ title: 'Export standard', defaultPath: suggestExportName(name), filters: [{ name: 'Dravolint Standard', extensions: ['dvstd'] }] });
  } catch (error) {
    setRsMsg(`Couldn’t export this standard: ${error}`, true);
    return;
  }
  if (typeof path !== 'string' || path === '') return;
  try {
    await invoke('export_ruleset', { name, path, exportedAt: exportStamp() });
  } catch (error) {
    setRsMsg(`Couldn’t export this standard: ${error}`, true);
    return;
  }
  rsMsgOk(notice ? `✓ Exported “${name}” (the saved version, without the editor’s unsaved changes)` : `✓ Exported “${name}”`);
}

async function onImport() {
  if (!hasOpenDialog()) { setRsMsg('File picker unavailable in this build.', true); return; }
  // Import replaces what the editor shows, so unsaved edits are guarded like every other
  // replacement.
  if (!(await confirmDiscardIfDirty())) return;
  let path = null;
  try {
    path = await dialog.open({ multiple: false, directory: false, title: 'Import a standard', filters: [{ name: 'Dravolint Standard', extensions: ['dvstd', 'json'] }] });
  } catch (error) {
    setRsMsg(`Couldn’t import that file: ${error}`, true);
    return;
  }
  if (Array.isArray(path)) path = path[0];
  if (typeof path !== 'string' || path === '') return;
  let answer;
  try {
    answer = await invoke('import_ruleset', { path });
  } catch (error) {
    setRsMsg(`Couldn’t import that file: ${error}`, true);
    return;
  }
  const shown = adoptStore(answer);
  rsMsgOk(`✓ Imported “${shown ? shown.name : ''}”`);
}

// ---------------------------------------------------------------- wiring

export function wireNewMenu() {
  buildMenu();
  buildAiPanels();
  wireMethodTabs();
  $('rs-new').addEventListener('click', () => toggleNewMenu());
  $('sf-blank').addEventListener('click', () => startBlank());
  $('sf-template-use').addEventListener('click', () => useTemplate());
  $('sf-folder-choose').addEventListener('click', () => learnFolder());
  $('sf-examples-build').addEventListener('click', () => buildFromExamples());
  $('rs-export').addEventListener('click', () => onExport());
  $('rs-import').addEventListener('click', () => onImport());
  $('startfrom').addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && menuOpen()) {
      event.preventDefault();
      event.stopPropagation();
      closeNewMenu();
      $('rs-new').focus();
    }
  });
  onPaint(() => closeNewMenu());
}
