// The themed alert and confirmation dialog; it floats above every view and every overlay, so
// its Escape is taken before any other listener sees it.
import { $, setText } from '../kit/dom.js';
import { createModal } from '../kit/modal.js';

let pending = null;
let modal = null;

function answer(value) {
  if (!pending) return;
  const resolve = pending;
  pending = null;
  modal.close();
  resolve(value);
}

function openAppDialog({ title = '', message = '', okLabel = 'OK', cancelLabel = 'Cancel', danger = false, confirm = false } = {}) {
  if (pending) answer(false);
  setText($('app-dialog-title'), title);
  setText($('app-dialog-msg'), message);
  const ok = $('app-dialog-ok');
  setText(ok, okLabel);
  ok.classList.toggle('danger', Boolean(danger));
  ok.classList.toggle('primary', !danger);
  const cancel = $('app-dialog-cancel');
  setText(cancel, cancelLabel);
  cancel.hidden = !confirm;
  modal.open(ok);
  return new Promise((resolve) => { pending = resolve; });
}

export async function appAlert(options = {}) {
  await openAppDialog({ ...options, confirm: false });
}

export function appConfirm(options = {}) {
  return openAppDialog({ ...options, confirm: true });
}

export function wireAppDialog() {
  const overlay = $('app-dialog-overlay');
  modal = createModal(overlay, {
    panel: overlay.querySelector('.app-dialog'),
    onEscape: () => answer(false),
    capture: true,
  });
  $('app-dialog-ok').addEventListener('click', () => answer(true));
  $('app-dialog-cancel').addEventListener('click', () => answer(false));
}
