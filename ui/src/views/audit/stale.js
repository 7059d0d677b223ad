// The out-of-date strip: a batch applied or undone from another view (History, Duplicates,
// Reorganise) in the audited folder leaves the list as the scan found it, so the strip says
// so and offers Rescan. Nothing rescans by itself: the ticks and edited names stay until the
// user chooses to scan again.
import { show } from '../../kit/dom.js';
import { state } from './state.js';
import { touchesFolder } from './logic.js';

export function hideStale() {
  show(state.ui.stale, false);
}

// A batch event: shows the strip when the batch's folder and the audited one overlap and the
// list is on screen; `own` events (the audit's own apply and undo) update the list themselves.
export function noteBatch(detail, own) {
  if (own || !detail || state.face !== 'results' || state.root === '') return;
  if (!touchesFolder(typeof detail.root === 'string' ? detail.root : '', state.root)) return;
  show(state.ui.stale, true);
}
