// What the editor shows about the standard it holds, above the form: the live example name
// with its state tag, the separator quoted in the hints, and the standard's note.
import { el, setText, show } from '../../kit/dom.js';
import {
  STANDARD_INFO, BADGE_TIPS, EMPTY_LIST_NOTE, buildExampleName, exampleState, validateDraft, rulesetOf, draftOf, liveSeparator,
} from './logic.js';
import { state } from './state.js';

export function paintExample() {
  const ui = state.ui;
  const ruleset = rulesetOf(state.form);
  const example = buildExampleName(ruleset);
  const look = exampleState(example, validateDraft(draftOf(state.form)).length, ruleset.fields);
  setText(ui.exampleName, example);
  ui.exampleName.classList.toggle('is-compliant', look.compliant);
  setText(ui.exampleState, look.tag);
  ui.exampleState.classList.toggle('is-compliant', look.compliant);
  const sep = liveSeparator(state.form.separator);
  for (const node of ui.liveSeparators) setText(node, sep);
}

// The note of a known standard, and the warning about empty value lists; hidden when neither.
export function paintNote(ruleset) {
  const info = STANDARD_INFO.find((i) => i.name === ruleset.name);
  const emptyList = (ruleset.fields || []).some((f) => f.kind && f.kind.type === 'enum' && (!f.kind.allowed || f.kind.allowed.length === 0));
  const parts = [];
  if (info) {
    parts.push(el('p', { className: 'rs-note-main' },
      el('span', { className: `rs-badge rs-badge-${info.badge.toLowerCase()}`, title: BADGE_TIPS[info.badge] }, info.badge), ' ', info.text));
    if (info.disclaimer) parts.push(el('p', { className: 'rs-note-disclaimer' }, info.disclaimer));
  }
  if (emptyList) parts.push(el('p', { className: 'rs-note-empty' }, EMPTY_LIST_NOTE));
  state.ui.kindNote.replaceChildren(...parts);
  show(state.ui.kindNote, parts.length > 0);
}
