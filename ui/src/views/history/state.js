// The History view's one state object. The lists are drawn from the core's last replies kept
// here; the drawn rows are looked up here too, never read back from the page.
import { requestGate } from '../../kit/requests.js';

export const state = {
  ui: null,                 // the nodes build() made, once the view is built
  rowOf: new Map(),         // batch id -> its drawn row in the batch list
  openPreview: null,        // the one open undo preview: { batchId, panel, button }
  focusAfterUndo: null,     // the batch id whose row takes the focus when the list is next drawn
  focusBatch: null,         // the batch id an answer's link asked for, landed on once drawn
  previewAsked: false,      // whether that batch's undo preview opens when it is landed on
  batches: [],              // the last list drawn, every batch of it (drawn or not)
  results: [],              // the last search's rows, as the virtual list's entries
  resultList: null,         // the virtual list over `results`, once wired
  searches: 0,              // numbers each search's row keys, so a new search starts at its first row
  criteria: { text: '', kind: '', status: '', from: '', to: '' },
  listGate: requestGate(),
  searchGate: requestGate(),
  buttonNotes: new WeakMap(), // button -> { label, timer } while it shows a passing note
};
