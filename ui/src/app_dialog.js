// The themed alert and confirmation dialog; it floats above every view and every overlay.
import { $, setText } from './dom.js';
import { trapTab } from './focus.js';

let pending = null;
let previousFocus = null;

function answer(value) {
  if (!pending) return;
  const resolve = pending;
  pending = null;
  $('app-dialog-overlay').hidden = true;
  document.removeEventListener('keydown', onKey, true);
  if (previousFocus && document.contains(previousFocus)) previousFocus.focus();
  resolve(value);
}

function onKey(event) {
  if ($('app-dialog-overlay').hidden) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    answer(false);
  } else if (event.key === 'Tab') {
    trapTab($('app-dialog-overlay').querySelector('.app-dialog'), event);
  }
}

export function openAppDialog({ title = '', message = '', okLabel = 'OK', cancelLabel = 'Cancel', danger = false, confirm = false } = {}) {
  if (pending) answer(false);
  previousFocus = document.activeElement;
  setText($('app-dialog-title'), title);
  setText($('app-dialog-msg'), message);
  const ok = $('app-dialog-ok');
  setText(ok, okLabel);
  ok.classList.toggle('danger', Boolean(danger));
  ok.classList.toggle('primary', !danger);
  const cancel = $('app-dialog-cancel');
  setText(cancel, cancelLabel);
  cancel.hidden = !confirm;
  $('app-dialog-overlay').hidden = false;
  document.addEventListener('keydown', onKey, true);
  ok.focus();
  return new Promise((resolve) => { pending = resolve; });
}

export async function appAlert(options = {}) {
  await openAppDialog({ ...options, confirm: false });
}

export function appConfirm(options = {}) {
  return openAppDialog({ ...options, confirm: true });
}

export function wireAppDialog() {
  $('app-dialog-ok').addEventListener('click', () => answer(true));
  $('app-dialog-cancel').addEventListener('click', () => answer(false));
  $('app-dialog-overlay').addEventListener('click', (event) => {
    if (event.target === $('app-dialog-overlay')) answer(false);
  });
}
