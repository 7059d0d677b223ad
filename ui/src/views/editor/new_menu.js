// The New menu: start blank, from a starter template, by learning from a folder or from
// example names (the AI methods are ai_panels.js). A draft only lands in the editor; nothing
// is stored until Save.
import { el, show } from '../../kit/dom.js';
import { invoke, dialog, hasOpenDialog } from '../../core/bridge.js';
import { markSelected, wireTabList } from '../../kit/tabs.js';
import { METHODS, deepCopy, splitExampleLines } from './logic.js';
import { renderEditor } from './form.js';
import { openDetails } from './tabs.js';
import { confirmDiscardIfDirty, setRsMsg, revealRsMsg } from './messages.js';
import { state } from './state.js';

// ---------------------------------------------------------------- opening and closing

function menuOpen() { return !state.ui.menu.hidden; }

function openMethod(key) {
  const ui = state.ui;
  markSelected(ui.methodTabs, ui.methodTabs.find((t) => t.dataset.method === key) || null, { className: 'is-open', expanded: true });
  for (const m of METHODS) show(ui.methodPanels[m.key], m.key === key);
  if (key) {
    const first = ui.methodPanels[key].querySelector('input:not([disabled]), select:not([disabled]), textarea:not([disabled]), button:not([disabled])');
    if (first) first.focus();
  }
}

function currentMethod() {
  const tab = state.ui.methodTabs.find((t) => t.classList.contains('is-open'));
  return tab ? tab.dataset.method : null;
}

// Closes the menu (also whenever a standard is painted); a menu that was open opens the form,
// so the draft just loaded shows.
export function closeNewMenu() {
  const ui = state.ui;
  const wasOpen = menuOpen();
  openMethod(null);
  ui.methodTabs.forEach((t, i) => { t.tabIndex = i === 0 ? 0 : -1; });
  ui.menu.hidden = true;
  ui.newButton.setAttribute('aria-expanded', 'false');
  if (wasOpen) openDetails();
}

function toggleNewMenu() {
  const ui = state.ui;
  if (menuOpen()) { closeNewMenu(); return; }
  ui.menu.hidden = false;
  ui.newButton.setAttribute('aria-expanded', 'true');
  ui.menu.scrollIntoView({ block: 'nearest' });
  ui.methodTabs[0].focus();
  setRsMsg('Pick a starting point, or Start blank to build by hand.');
}

// ---------------------------------------------------------------- the methods

async function startBlank() {
  if (!(await confirmDiscardIfDirty())) return;
  renderEditor();
  state.ui.name.focus();
  state.ui.name.select();
  setRsMsg('Blank standard — edit and Save.');
}

// The starter templates, once at start-up. The first is chosen, so the select never opens
// blank and "Use template" works at once.
export async function loadTemplates() {
  const ui = state.ui;
  try {
    const answer = await invoke('list_templates');
    state.templates = Array.isArray(answer) ? answer : [];
  } catch {
    state.templates = [];
  }
  ui.templateSelect.replaceChildren(...state.templates.map((t) => el('option', { value: t.name }, t.name)));
  ui.templateSelect.selectedIndex = state.templates.length > 0 ? 0 : -1;
  ui.templateUse.disabled = state.templates.length === 0;
}

async function useTemplate() {
  const name = state.ui.templateSelect.value;
  const template = state.templates.find((t) => t.name === name);
  if (!template) { setRsMsg('Pick a template first.', true); return; }
  if (!(await confirmDiscardIfDirty())) return;
  renderEditor(deepCopy(template));
  setRsMsg('Loaded a template — rename it, tweak the fields, then Save. Nothing is renamed until you scan and approve.');
}

async function learnFolder() {
  const ui = state.ui;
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
  const recursive = ui.recursive.checked;
  ui.folderChoose.disabled = true;
  setRsMsg(recursive ? 'Learning this folder’s naming pattern (including subfolders)…' : 'Learning this folder’s naming pattern…');
  try {
    const result = await invoke('infer_ruleset', { path: chosen, recursive });
    renderEditor(result.ruleset);
    setRsMsg(result.summary || '');
    revealRsMsg();
  } catch (error) {
    setRsMsg(`Couldn’t learn a pattern: ${error}`, true);
  } finally {
    ui.folderChoose.disabled = false;
  }
}

async function buildFromExamples() {
  const ui = state.ui;
  const names = splitExampleLines(ui.examples.value);
  if (names.length < 3) {
    setRsMsg('Paste at least 3 example file names (one per line) to build a standard.', true);
    ui.examples.focus();
    return;
  }
  if (!(await confirmDiscardIfDirty())) return;
  ui.examplesBuild.disabled = true;
  setRsMsg('Building a standard from your examples…');
  try {
    const result = await invoke('infer_ruleset_from_names', { names });
    renderEditor(result.ruleset);
    setRsMsg(result.summary || '');
    revealRsMsg();
  } catch (error) {
    setRsMsg(`Couldn’t build a standard: ${error}`, true);
  } finally {
    ui.examplesBuild.disabled = false;
  }
}

// ---------------------------------------------------------------- wiring

export function wireNewMenu() {
  const ui = state.ui;
  // A method tab opens its panel, or closes it when it is the open one; the arrow keys only
  // move between the tabs.
  wireTabList(ui.methodTabs, {
    onSelect: (tab) => openMethod(currentMethod() === tab.dataset.method ? null : tab.dataset.method),
  });
  ui.newButton.addEventListener('click', () => toggleNewMenu());
  ui.blank.addEventListener('click', () => startBlank());
  ui.templateUse.addEventListener('click', () => useTemplate());
  ui.folderChoose.addEventListener('click', () => learnFolder());
  ui.examplesBuild.addEventListener('click', () => buildFromExamples());
  ui.menu.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && menuOpen()) {
      event.preventDefault();
      event.stopPropagation();
      closeNewMenu();
      ui.newButton.focus();
    }
  });
}
