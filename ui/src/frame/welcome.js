// The first-run welcome.
import { $ } from '../kit/dom.js';
import { SEEN_KEY, readKey, writeKey } from '../kit/storage.js';
import { createModal } from '../kit/modal.js';
import { focusLost } from '../kit/focus.js';

let modal = null;
let chooseFolder = () => {};

function openOnboard() {
  modal.open($('onboard-go'));
}

// Closed at start-up, the welcome had no opener to give the focus back to: it goes to the
// first thing to do, choosing a folder.
function dismissOnboard() {
  modal.close();
  writeKey(SEEN_KEY, '1');
  const choose = $('audit-choose');
  if (focusLost() && choose && choose.getClientRects().length > 0) choose.focus();
}

// A scan started from elsewhere puts the welcome away without moving the focus.
export function putAwayOnboard() {
  if (!modal) return;
  writeKey(SEEN_KEY, '1');
  modal.close({ returnFocus: false });
}

export function initOnboard(choose) {
  chooseFolder = choose;
  modal = createModal($('onboard-overlay'), { onEscape: () => dismissOnboard() });
  $('onboard-close').addEventListener('click', () => dismissOnboard());
  $('onboard-go').addEventListener('click', () => { dismissOnboard(); chooseFolder(); });
}

export function openOnboardIfDue() {
  if (readKey(SEEN_KEY) === null) openOnboard();
}
