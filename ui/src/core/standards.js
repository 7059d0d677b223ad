// The naming standards as data: the stored standards with the name of the active one, and the
// standard in use. The one in use is whatever the editor holds, unsaved edits included; the
// editor hands every change to `setCurrent`, and every command that needs a standard sends
// `current()`, so no view reads a standard out of a form.
import { quoted } from '../kit/format.js';

let stored = { active: '', rulesets: [] };
let inUse = null;
let unsaved = false;
const listeners = new Set();

function notify() {
  for (const fn of [...listeners]) {
    try { fn(); } catch (e) { console.error('standards change:', e); }
  }
}

export function storedStandards() { return stored; }

// Takes a store as the core returns it ({ active, rulesets }); anything else is ignored.
export function setStoredStandards(answer) {
  if (!answer || !Array.isArray(answer.rulesets)) return;
  stored = { active: String(answer.active || ''), rulesets: answer.rulesets };
  notify();
}

export function rulesetByName(name) {
  return stored.rulesets.find((r) => r.name === name) || null;
}

export function activeName() { return stored.active; }

export function setActiveName(name) {
  if (stored.active === name) return;
  stored = { ...stored, active: String(name || '') };
  notify();
}

export function current() { return inUse; }

export function setCurrent(ruleset) {
  inUse = ruleset || null;
  notify();
}

// Whether the standard in use is unsaved work (edits, a template, a learned or AI draft): the
// editor says so whenever that changes.
export function setUnsaved(flag) {
  const next = Boolean(flag);
  if (next === unsaved) return;
  unsaved = next;
  notify();
}

export function isUnsaved() { return unsaved; }

// The standard in use as the rail and the result heads name it: its name, or, while it is
// unsaved, "unsaved draft of “{name}”", since a scan uses the draft and not what is stored.
export function inUseLabel({ atStart = false } = {}) {
  const name = standardLabel();
  if (!unsaved) return name;
  return `${atStart ? 'Unsaved' : 'unsaved'} draft of ${quoted(name)}`;
}

// The name of the standard in use, for sentences.
export function standardLabel() {
  const name = inUse && typeof inUse.name === 'string' ? inUse.name.trim() : '';
  return name || 'this standard';
}

export function onStandardsChange(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}
