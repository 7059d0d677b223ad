// The stored standards and the one the page audits with. The full standard editor lives in
// the setup modal's second step; until it is there, this module offers the saved standards
// through the step's selector and mirrors them in the side rail.
import { $, el } from './dom.js';
import { invoke } from './bridge.js';
import { syncRailContext } from './shell.js';

let store = { active: '', rulesets: [] };
const changeListeners = [];

export function getStore() { return store; }

export function rulesetByName(name) {
  return store.rulesets.find((r) => r.name === name) || null;
}

function fillSelect(select) {
  if (!select) return;
  const options = store.rulesets.map((r) => el('option', { value: r.name }, r.name));
  select.replaceChildren(...options);
  if (store.active) select.value = store.active;
}

export async function loadStore() {
  const answer = await invoke('list_rulesets');
  if (answer && Array.isArray(answer.rulesets)) {
    store = { active: String(answer.active || ''), rulesets: answer.rulesets };
  }
  fillSelect($('rs-select'));
  fillSelect($('rail-standard'));
  syncRailContext();
}

export function selectedStandardName() {
  const select = $('rs-select');
  return select && select.value ? select.value : store.active;
}

// The standard every view sends to the core, read afresh on each call. It carries no
// `source`: the core treats it as the user's own.
export function readRuleset() {
  const chosen = rulesetByName(selectedStandardName());
  if (!chosen) return null;
  const { source, ...rest } = chosen;
  return JSON.parse(JSON.stringify(rest));
}

export function standardLabel() {
  const r = readRuleset();
  const name = r && typeof r.name === 'string' ? r.name.trim() : '';
  return name || 'this standard';
}

export function onStandardChange(fn) { changeListeners.push(fn); }

export function onRailStandardChange(name) {
  const select = $('rs-select');
  if (select) select.value = name;
  syncRailContext();
  for (const fn of changeListeners) fn(name);
}

export function wireStandardSelect() {
  $('rs-select')?.addEventListener('change', () => {
    syncRailContext();
    for (const fn of changeListeners) fn($('rs-select').value);
  });
}
