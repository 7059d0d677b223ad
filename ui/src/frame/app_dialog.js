// The themed alert and confirmation dialog; it floats above every view and every overlay, so
// its Escape is taken before any other listener sees it.
import { $, setText } from '../kit/dom.js';
import { createModal } from '../kit/modal.js';

let pending = null;
let modal = null;
// The dialogs asked for, each shown once the one before it is answered: a notice that comes
// while a confirmation is open (a store found damaged) waits its turn, and never answers the
// confirmation for the user.
let queue = Promise.resolve();

function answer(value) {
  if (!pending) return;
  const resolve = pending;
  pending = null;
  modal.close();
  resolve(value);
}

function present({ title = '', message = '', okLabel = 'OK', cancelLabel = 'Cancel', danger = false, confirm = false }) {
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

function openAppDialog(options = {}) {
  const answered = queue.then(() => present(options));
  queue = answered.catch(() => {});
  return answered;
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
