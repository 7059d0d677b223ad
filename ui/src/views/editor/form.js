// The form of one standard: painting a standard into it (drawn from the state's form, which
// becomes the clean baseline) and the standard-wide controls, each edit written to the form.
// Whatever the form holds, saved or not, is the standard in use: every change is handed to the
// model (core/standards.js), and every view sends the model's copy to the core.
import { show } from '../../kit/dom.js';
import { setCurrent } from '../../core/standards.js';
import { blankRuleset, formOf, rulesetOf, deepCopy } from './logic.js';
import { setDirty, markDirty, clearSaveError, forgetSaveError } from './messages.js';
import { paintFieldRows, addFieldRow } from './field_rows.js';
import { paintCleanupRows, addCleanupRow } from './cleanup_rows.js';
import { paintNote } from './example.js';
import { clearProblemLines, clearTitleSeparatorProblem } from './checks.js';
import { state, publish } from './state.js';

// The standard the editor holds, as the core takes it.
export function readRuleset() { return rulesetOf(state.form); }

// The editor still shows exactly the stored standard `name`.
export function editorShowsSaved(name) {
  return !state.dirty && state.origin !== null && state.origin === name;
}

export function handToModel() { setCurrent(readRuleset()); }

// Draws every control from the state's form.
function drawForm() {
  const { ui, form } = state;
  ui.name.value = form.name;
  ui.separator.value = form.separator;
  ui.allowedExt.value = form.allowedExt;
  ui.applyExt.value = form.applyExt;
  ui.ignore.value = form.ignore;
  ui.lowercaseExt.checked = form.lowercaseExt;
  ui.titleOn.checked = form.titleOn;
  ui.titleSep.value = form.titleSeparator;
  ui.titleCase.value = form.titleCase;
  ui.titleOptional.checked = form.titleOptional;
  show(ui.titleOpts, form.titleOn);
  paintFieldRows();
  paintCleanupRows();
}

// Paints `ruleset` (or the new-standard default) into the editor. A stored standard
// (`fromStore`) and an empty blank form are clean; a draft (a template, a learned or AI
// standard) is unsaved work from its first paint, so loading another one asks first.
export function renderEditor(ruleset, { fromStore = false } = {}) {
  const r = ruleset ? deepCopy(ruleset) : blankRuleset();
  state.form = formOf(r);
  state.origin = fromStore && ruleset ? ruleset.name : null;
  drawForm();
  paintNote(r);
  clearProblemLines();
  forgetSaveError();
  setDirty(Boolean(ruleset) && !fromStore);
  publish('painted');
  publish('changed');
}

// The standard-wide controls: each input writes its value to the form.
export function wireForm() {
  const { ui } = state;
  const text = (node, key, after) => node.addEventListener('input', () => { state.form[key] = node.value; if (after) after(); });
  const box = (node, key, after) => {
    for (const type of ['input', 'change']) node.addEventListener(type, () => { state.form[key] = node.checked; if (after) after(); });
  };
  const sepEdited = () => { if (clearTitleSeparatorProblem()) clearSaveError(); };
  text(ui.name, 'name');
  text(ui.separator, 'separator', sepEdited);
  text(ui.allowedExt, 'allowedExt');
  text(ui.applyExt, 'applyExt');
  text(ui.ignore, 'ignore');
  text(ui.titleSep, 'titleSeparator', sepEdited);
  box(ui.lowercaseExt, 'lowercaseExt');
  box(ui.titleOptional, 'titleOptional');
  box(ui.titleOn, 'titleOn', () => {
    if (state.form.titleOn && state.form.titleSeparator === '') {
      state.form.titleSeparator = '_';
      ui.titleSep.value = '_';
    }
    show(ui.titleOpts, state.form.titleOn);
  });
  for (const type of ['input', 'change']) ui.titleCase.addEventListener(type, () => { state.form.titleCase = ui.titleCase.value; });
  // Every edit of these controls is unsaved work and a new standard; the rows see to their own.
  for (const node of [ui.name, ui.separator, ui.allowedExt, ui.applyExt, ui.ignore, ui.titleSep, ui.lowercaseExt, ui.titleOptional, ui.titleOn, ui.titleCase]) {
    for (const type of ['input', 'change']) {
      node.addEventListener(type, () => {
        markDirty();
        publish('changed');
      });
    }
  }
  ui.addField.addEventListener('click', () => addFieldRow());
  ui.addTransform.addEventListener('click', () => addCleanupRow());
  drawForm();
}
