// The standard editor's one state object: the standard the form holds (its model, see
// logic.js), where it came from, the unsaved-work mark and the message line's state, the
// starter templates, and the bookkeeping of the rows, the pattern checks and the tester.
// The form is drawn from here and never read back.
import { emptyForm } from './logic.js';
import { requestGate } from '../../kit/requests.js';

export const state = {
  ui: null,              // the nodes build() made
  form: emptyForm(),     // the standard as edited, unsaved changes included
  origin: null,          // the stored standard the form was painted from; null for a draft
  dirty: false,
  saveErrorShown: false, // the message line shows the check before Save's summary
  messageTimer: null,    // the pending clear of a green message
  templates: [],         // the starter standards of the New menu
  rows: new WeakMap(),   // a field or clean-up rule of `form` -> its row
  patternChecks: new WeakMap(),  // a field -> { gate, timer } of its pattern's check
  dragging: null,        // { item, row, items, list } while a row is dragged
  tester: { gate: requestGate(), pending: null, timer: null },
  subscribers: { changed: [], painted: [] },
};

// `changed` runs after every change of the standard the form holds, an edit or a new paint;
// `painted` after a standard is painted into the form.
export function subscribe(event, fn) { state.subscribers[event].push(fn); }

export function publish(event) {
  for (const fn of state.subscribers[event]) fn();
}
