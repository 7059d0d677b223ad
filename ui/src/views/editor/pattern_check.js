// A field's pattern is checked as it is typed, by the core's own engine (its syntax is not the
// browser's): a pause after the last key, then one compile of that field alone. Only the
// newest answer of a field is taken; the check before Save counts a pattern refused here.
import { setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { requestGate } from '../../kit/requests.js';
import { fieldLabel, patternProbe, patternEngineMessage, patternErrorOf } from './logic.js';
import { paintExample } from './example.js';
import { state } from './state.js';

const PATTERN_CHECK_DELAY_MS = 300;

export function showPatternNote(field, text) {
  const row = state.rows.get(field);
  const note = row && row.querySelector('.rs-pattern-note');
  if (!note) return;
  setText(note, text ? `⚠ ${text}` : '');
  show(note, Boolean(text));
}

function checkOf(field) {
  let check = state.patternChecks.get(field);
  if (!check) {
    check = { gate: requestGate(), timer: null };
    state.patternChecks.set(field, check);
  }
  return check;
}

async function checkPattern(field, check) {
  if (field.type !== 'regex') { check.gate.cancel(); return; }
  const pattern = String(field.params.regex.pattern ?? '').trim();
  const label = fieldLabel(field.name, Math.max(0, state.form.fields.indexOf(field)));
  if (pattern === '') { check.gate.cancel(); showPatternNote(field, ''); return; }
  const reply = await check.gate.ask(() => invoke('evaluate_name', { ruleset: patternProbe(label, pattern), name: 'x' }));
  if (!reply) return;
  const error = 'error' in reply ? patternEngineMessage(reply.error) : '';
  field.verdict = { pattern, error };
  showPatternNote(field, error ? `“${label}” pattern isn’t valid: ${error}` : '');
  paintExample();
}

// A field that stops being a pattern drops its waiting check and its note.
export function dropPatternCheck(field) {
  const check = state.patternChecks.get(field);
  if (check) {
    clearTimeout(check.timer);
    check.gate.cancel();
  }
  showPatternNote(field, '');
}

export function schedulePatternCheck(field) {
  const check = checkOf(field);
  clearTimeout(check.timer);
  check.gate.cancel();
  check.timer = setTimeout(() => checkPattern(field, check), PATTERN_CHECK_DELAY_MS);
}

// Runs at once every pattern check still waiting or never run, so Save judges each pattern
// as it stands.
export async function settlePatternChecks() {
  const waits = [];
  for (const field of state.form.fields) {
    if (field.type !== 'regex' || String(field.params.regex?.pattern ?? '').trim() === '' || patternErrorOf(field) !== null) continue;
    const check = checkOf(field);
    clearTimeout(check.timer);
    waits.push(checkPattern(field, check));
  }
  await Promise.all(waits);
}
