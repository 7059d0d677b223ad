// The first-run welcome.
import { $ } from './dom.js';
import { SEEN_KEY, readKey, writeKey } from './storage.js';
import { trapTab, restoreFocus } from './focus.js';

let previousFocus = null;
let chooseFolder = () => {};

function onKey(event) {
  if ($('onboard-overlay').hidden) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    dismissOnboard();
  } else if (event.key === 'Tab') {
    trapTab($('onboard-overlay'), event);
  }
}

export function openOnboard() {
  previousFocus = document.activeElement;
  $('onboard-overlay').hidden = false;
  document.addEventListener('keydown', onKey);
  $('onboard-go').focus();
}

export function dismissOnboard() {
  const overlay = $('onboard-overlay');
  const wasOpen = !overlay.hidden;
  overlay.hidden = true;
  document.removeEventListener('keydown', onKey);
  writeKey(SEEN_KEY, '1');
  if (wasOpen) restoreFocus(previousFocus);
}

export function initOnboard(choose) {
  chooseFolder = choose;
  $('onboard-close').addEventListener('click', () => dismissOnboard());
  $('onboard-go').addEventListener('click', () => { dismissOnboard(); chooseFolder(); });
  $('onboard-overlay').addEventListener('click', (event) => {
    if (event.target === $('onboard-overlay')) dismissOnboard();
  });
}

export function openOnboardIfDue() {
  if (readKey(SEEN_KEY) === null) openOnboard();
}
