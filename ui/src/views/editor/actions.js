// The editor's actions on the stored standards: loading them, Save, Revert, Delete, taking
// an imported store, and switching the standard in use (from the editor's selector or the
// rail), each guarded so unsaved edits are never lost without a question.
import { el } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import {
  storedStandards, setStoredStandards, rulesetByName, activeName, setActiveName,
} from '../../core/standards.js';
import { emit } from '../../core/registry.js';
import { appConfirm } from '../../frame/app_dialog.js';
import { saveSummary, revertQuestion } from './logic.js';
import { tellSetAside } from '../../frame/set_aside.js';
import { quoted } from '../../kit/format.js';
import { setRsMsg, rsMsgOk, noteSaveErrorShown, setDirty, confirmDiscardIfDirty } from './messages.js';
import { renderEditor, readRuleset } from './form.js';
import { checkBeforeSave } from './checks.js';
import { openDetails, showTab } from './tabs.js';
import { state } from './state.js';

// The saved standard the editor's selector names: the active one when it is stored.
export function selectedName() {
  return rulesetByName(activeName()) ? activeName() : '';
}

// The editor's selector lists the stored standards (the rail's follows the model itself).
export function fillSelect() {
  const select = state.ui.select;
  select.replaceChildren(...storedStandards().rulesets.map((r) => el('option', { value: r.name }, r.name)));
  select.value = selectedName();
}

// Takes a store the core answered with. The core names a damaged store it set aside once,
// in the first answer after; the notice is not awaited, so the standards load behind it.
function takeStore(answer) {
  setStoredStandards(answer);
  tellSetAside('standards', answer);
}

function activeOrFirst() {
  return rulesetByName(activeName()) || storedStandards().rulesets[0] || null;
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
  if (first && !rulesetByName(activeName())) setActiveName(first.name);
  fillSelect();
  renderEditor(first ? first : undefined, { fromStore: Boolean(first) });
}

export async function onSave() {
  if (state.form.name.trim() === '') {
    setRsMsg('Give the standard a name first.', true);
    state.ui.name.focus();
    return;
  }
  const problems = await checkBeforeSave({ paint: true });
  if (problems.length > 0) {
    const first = problems[0].control;
    if (first) {
      openDetails();
      showTab('fields');
      first.scrollIntoView({ block: 'center' });
      first.focus();
    }
    setRsMsg(saveSummary(problems), true);
    noteSaveErrorShown();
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
  state.origin = rulesetByName(ruleset.name) ? ruleset.name : null;
  setDirty(false);
  rsMsgOk(`✓ Saved ${quoted(ruleset.name)}`);
}

async function onRevert() {
  if (!state.dirty) return;
  const name = selectedName();
  const saved = rulesetByName(name);
  if (!saved) {
    setRsMsg('Nothing saved to revert to yet — Save first, or use New to start over.', true);
    return;
  }
  const yes = await appConfirm({
    title: 'Discard changes?',
    message: revertQuestion(name, state.origin === name ? null : state.form.name),
    okLabel: 'Discard changes',
    cancelLabel: 'Keep editing',
    danger: true,
  });
  if (!yes) return;
  renderEditor(saved, { fromStore: true });
  setRsMsg(`Reverted to the saved ${quoted(name)}.`);
}

async function onDelete() {
  const name = selectedName();
  if (!name) return;
  const saved = rulesetByName(name);
  const builtIn = Boolean(saved && saved.source === 'preset');
  const message = builtIn
    ? `Delete the built-in standard ${quoted(name)}?\n\nThis removes it from your saved standards and can’t be undone. Built-in standards are only restored if you clear the whole list.`
    : `Delete the standard ${quoted(name)}?\n\nThis removes it from your saved standards and can’t be undone.`;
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
  if (next) setActiveName(next.name);
  fillSelect();
  renderEditor(next || undefined, { fromStore: Boolean(next) });
  setRsMsg(`Deleted ${quoted(name)}.`);
}

// Takes a store returned by a command (import), refills the selectors and paints its active
// standard, or the first one.
export function adoptStore(answer) {
  takeStore(answer);
  const next = activeOrFirst();
  if (next) setActiveName(next.name);
  fillSelect();
  renderEditor(next || undefined, { fromStore: Boolean(next) });
  return next;
}

// Returns false when the user kept their edits and the switch was declined.
// Choosing the very standard whose draft is open (from the rail) is a switch back to what is
// saved, so the draft's edits are asked about like any other switch's.
async function switchTo(chosen) {
  if (state.dirty) {
    const go = await confirmDiscardIfDirty();
    if (!go) {
      state.ui.select.value = activeName();
      return false;
    }
  }
  setActiveName(chosen);
  state.ui.select.value = chosen;
  const saved = rulesetByName(chosen);
  if (saved) renderEditor(saved, { fromStore: true });
  setRsMsg('');
  return true;
}

// A standard chosen outside the editor (the rail). Other views hear of it as
// "standard-switched"; a declined switch returns false and changes nothing.
export async function switchStandard(name, { fromRail = false } = {}) {
  state.ui.select.value = name;
  const switched = await switchTo(name);
  if (switched) emit('standard-switched', { name, fromRail });
  return switched;
}

export function wireActions() {
  const ui = state.ui;
  ui.save.addEventListener('click', () => onSave());
  ui.revert.addEventListener('click', () => onRevert());
  ui.deleteButton.addEventListener('click', () => onDelete());
  ui.select.addEventListener('change', () => switchTo(ui.select.value));
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    if (event.key !== 's' && event.key !== 'S') return;
    if (!ui.setup || ui.setup.hidden) return;
    event.preventDefault();
    onSave();
  });
}
