// The first-run welcome.
import { $ } from '../kit/dom.js';
import { SEEN_KEY, readKey, writeKey } from '../kit/storage.js';
import { createModal } from '../kit/modal.js';

let modal = null;
let chooseFolder = () => {};

function openOnboard() {
  modal.open($('onboard-go'));
}

function dismissOnboard() {
  modal.close();
  writeKey(SEEN_KEY, '1');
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
