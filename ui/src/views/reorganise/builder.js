// The folder layout builder ("Folder layout"): the stored layouts, templates, an AI draft and
// the segment rows, with a live preview (builder_preview.js). The Reorganize view always
// plans with the layout this editor holds (builder_state.js), saved or not.
import { el, setText } from '../../kit/dom.js';
import { setMessage } from '../../kit/message.js';
import { setStatus } from '../../kit/status.js';
import { createModal } from '../../kit/modal.js';
import { invoke } from '../../core/bridge.js';
import { current as standardInUse, onStandardsChange } from '../../core/standards.js';
import { appConfirm } from '../../frame/app_dialog.js';
import { tellSetAside } from '../../frame/set_aside.js';
import { SEG_LABEL, blankLayout, copyLayout } from './logic.js';
import { readLayout, holdLayout } from './builder_state.js';
import { state } from './state.js';
import { buildBuilder } from './builder_build.js';
import { schedulePreview, wirePreview } from './builder_preview.js';

export { readLayout, editorLayoutName } from './builder_state.js';


function message(text, isError = false) {
  setMessage(state.layoutUi.msg, text, { error: isError });
}

function aiMessage(text, isError = false) {
  setMessage(state.layoutUi.aiMsg, text, { error: isError });
}

function setDirty(dirty) {
  state.layout.dirty = dirty;
  state.layoutUi.save.disabled = !dirty;
  setText(state.layoutUi.save, dirty ? 'Save layout' : 'Saved ✓');
}

// An edit: the first after a clean state clears the message line.
function edited({ preview = true } = {}) {
  if (!state.layout.dirty) message('');
  setDirty(true);
  if (preview) schedulePreview();
}

function iconButton(label, title, glyph, onClick) {
  return el('button', {
    type: 'button', className: 'btn ghost small icon-only', title, aria: { label }, on: { click: (event) => onClick(event.currentTarget) },
  }, glyph);
}

// Moves `segment` one place up (-1) or down (+1), in the layout and on screen. The neighbour
// is what moves in the page, so the pressed button keeps the focus in the moved segment.
function moveSegment(segment, row, step, button) {
  const at = state.layout.segments.indexOf(segment);
  const to = at + step;
  if (at < 0 || to < 0 || to >= state.layout.segments.length) return;
  state.layout.segments.splice(at, 1);
  state.layout.segments.splice(to, 0, segment);
  if (step < 0) row.after(row.previousElementSibling); else row.before(row.nextElementSibling);
  if (button && document.activeElement !== button) button.focus();
  edited();
}

function segmentRow(segment) {
  const { type } = segment;
  const row = el('div', { className: 'lo-seg', dataset: { type }, role: 'listitem' },
    el('span', { className: 'lo-seg-label' }, SEG_LABEL[type]));
  if (type === 'ext') {
    row.append(el('span', { className: 'lo-seg-note' }, 'the file’s extension (dwg, pdf, …)'));
  } else {
    row.append(el('input', {
      type: 'text',
      className: 'lo-seg-input',
      value: segment.text,
      placeholder: type === 'literal' ? 'folder name, e.g. Drawings' : 'field name from the standard, e.g. Discipline',
      aria: { label: SEG_LABEL[type] },
      on: { input: (event) => { segment.text = event.target.value; edited(); } },
    }));
  }
  row.append(
    iconButton('Move segment up', 'Move up', '↑', (button) => moveSegment(segment, row, -1, button)),
    iconButton('Move segment down', 'Move down', '↓', (button) => moveSegment(segment, row, 1, button)),
    iconButton('Remove segment', 'Remove segment', '×', () => {
      state.layout.segments.splice(state.layout.segments.indexOf(segment), 1);
      row.remove();
      edited();
    }));
  return row;
}

function paintLayout(layout) {
  holdLayout(layout || blankLayout());
  state.layoutUi.name.value = state.layout.name;
  state.layoutUi.fallback.value = state.layout.fallback;
  state.layoutUi.segments.replaceChildren(...state.layout.segments.map(segmentRow));
  schedulePreview();
}

// The list's face while the editor holds a layout that is not stored (a template, a blank
// layout, an AI draft): a drop-down with nothing chosen would show an empty box. It cannot be
// chosen, and its value is the empty text, which no stored layout has.
const NOT_STORED = 'Not saved yet';

// Shows `name` chosen in the list, or the face above when no stored layout has that name.
function showInList(name) {
  const stored = name !== '' && state.layout.store.layouts.some((l) => l.name === name);
  state.layoutUi.list.value = stored ? name : '';
}

function fillList() {
  state.layoutUi.list.replaceChildren(el('option', { value: '', disabled: true, hidden: true }, NOT_STORED),
    ...state.layout.store.layouts.map((l) => el('option', { value: l.name }, l.name)));
  showInList(state.layout.store.active);
}

function layoutToShow() {
  return state.layout.store.layouts.find((l) => l.name === state.layout.store.active) || state.layout.store.layouts[0] || null;
}

// Takes the store the core answered with; a damaged store it set aside is told once.
function adoptStore(answer) {
  tellSetAside('layouts', answer);
  if (!answer || !Array.isArray(answer.layouts)) return false;
  state.layout.store = { active: String(answer.active ?? ''), layouts: answer.layouts };
  fillList();
  return true;
}

async function loadLayouts() {
  try {
    adoptStore(await invoke('list_layouts', {}));
  } catch (error) {
    message(`Couldn’t load layouts: ${error}`, true);
    return;
  }
  const shown = layoutToShow();
  if (shown && !state.layoutUi.list.value) showInList(shown.name);
  paintLayout(shown);
  setDirty(false);
}

// A template, a blank layout or an AI draft is nothing stored: no list entry stays selected.
function paintUnsaved(layout, note) {
  showInList('');
  paintLayout(copyLayout(layout));
  setDirty(true);
  message(note);
  state.layoutChosen();
}

async function saveLayout() {
  const layout = readLayout();
  if (!layout.name) {
    message('Give the layout a name first.', true);
    state.layoutUi.name.focus();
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
  // Saved is done with the dialog: it closes, the focus goes back to what opened it, and the
  // dry run plans with the layout saved. The status line tells the save.
  closeLayoutBuilder();
  setStatus(`Saved “${layout.name}”.`);
}

async function deleteLayout() {
  const name = state.layoutUi.list.value;
  if (!name) return;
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
  if (shown) showInList(shown.name);
  paintLayout(shown);
  setDirty(false);
  message(`Deleted “${name}”.`);
  state.layoutChosen();
}

async function draftWithAi() {
  const instruction = state.layoutUi.aiInput.value.trim();
  if (!instruction) {
    aiMessage('Describe how you want files foldered first.');
    state.layoutUi.aiInput.focus();
    return;
  }
  state.layoutUi.aiDraft.disabled = true;
  aiMessage('Drafting with AI…');
  try {
    const layout = await invoke('ai_suggest_layout', { instruction, ruleset: standardInUse() });
    paintUnsaved(layout, 'Drafted by AI — review the segments, then Save. Nothing moves until you preview and approve.');
    aiMessage('Drafted — review & edit the segments below, then Save.');
  } catch (error) {
    aiMessage(String(error), true);
  } finally {
    state.layoutUi.aiDraft.disabled = false;
  }
}

function chooseFromList() {
  const name = state.layoutUi.list.value;
  state.layout.store = { ...state.layout.store, active: name };
  paintLayout(state.layout.store.layouts.find((l) => l.name === name) || null);
  setDirty(false);
  message('');
  state.layoutChosen();
}

function newBlank() {
  paintUnsaved(blankLayout(), 'New layout — edit and Save.');
  state.layoutUi.name.focus();
  state.layoutUi.name.select();
}

function addSegment(segment) {
  state.layout.segments.push(segment);
  state.layoutUi.segments.append(segmentRow(segment));
  edited();
}

export function refreshBuilderStandard() {
  const name = standardInUse()?.name;
  setText(state.layoutUi.std, (typeof name === 'string' && name.trim()) || 'the active standard');
}

// "Saved ✓" is narrower than "Save layout": the button keeps the wider one's width, so its
// box never shrinks (WebKitGTK leaves the old, wider paint standing for seconds).
function holdSaveWidth() {
  if (state.layoutUi.save.style.minWidth) return;
  const shown = state.layoutUi.save.textContent;
  state.layoutUi.save.textContent = 'Save layout';
  const wide = state.layoutUi.save.getBoundingClientRect().width;
  state.layoutUi.save.textContent = shown;
  if (wide > 0) state.layoutUi.save.style.minWidth = `${Math.ceil(wide)}px`;
}

export function openLayoutBuilder() {
  refreshBuilderStandard();
  schedulePreview();
  state.builder.open(state.layoutUi.list);
  holdSaveWidth();
}

// Closing keeps the layout being edited; the lines about what was done in the dialog go with
// it, so a reopened dialog does not greet the user with an outcome from before.
function closeLayoutBuilder() {
  state.builder.close();
  message('');
  aiMessage('');
  // Edits typed in the dialog show in the dry run once the user is back at it.
  state.layoutChosen();
}

export function wireLayoutBuilder() {
  state.layoutUi = buildBuilder({
    close: closeLayoutBuilder,
    choose: chooseFromList,
    newBlank,
    remove: () => deleteLayout(),
    template: (t) => paintUnsaved(t.layout, `Loaded “${t.label}” — tweak the segments below, then Save.`),
    draft: () => draftWithAi(),
    name: (text) => { state.layout.name = text; edited({ preview: false }); },
    fallback: (text) => { state.layout.fallback = text; edited(); },
    add: addSegment,
    save: () => saveLayout(),
  });
  wirePreview(state.layoutUi.preview, state.layoutUi.source);
  state.builder = createModal(state.layoutUi.overlay, { panel: state.layoutUi.panel, onEscape: closeLayoutBuilder });
  paintLayout(blankLayout());
  setDirty(false);
  refreshBuilderStandard();
  onStandardsChange(() => {
    refreshBuilderStandard();
    schedulePreview();
  });
  loadLayouts();
}
