// The editor's message line and its unsaved-work state: the line under the form, the
// "Unsaved changes" mark with Revert, and the question asked before unsaved edits are lost.
import { $, setText, show } from '../../kit/dom.js';
import { setMessage } from '../../kit/message.js';
import { appConfirm } from '../../frame/app_dialog.js';
import { setUnsaved } from '../../core/standards.js';

let rsDirty = false;
// Set while the line shows the check before Save, so an edit that mends a problem clears it.
let rsSaveErrShown = false;
let msgTimer = null;

export function setRsMsg(text, isError = false) {
  clearTimeout(msgTimer);
  msgTimer = null;
  rsSaveErrShown = false;
  const line = $('rs-msg');
  if (!line) return;
  setMessage(line, text || '', { error: isError });
  line.classList.remove('is-ok');
}

// Scrolls the message line into the dialog's view, for a message that reports a finished job
// (a learned standard's summary) while the form above it is long.
export function revealRsMsg() {
  const line = $('rs-msg');
  if (!line || typeof line.scrollIntoView !== 'function') return;
  line.scrollIntoView({ block: 'nearest' });
  // Once more after the next layout: the form painted with the message may still be growing.
  requestAnimationFrame(() => line.scrollIntoView({ block: 'nearest' }));
}

export function rsMsgOk(text) {
  setRsMsg(text);
  const line = $('rs-msg');
  if (line) line.classList.add('is-ok');
  msgTimer = setTimeout(() => {
    msgTimer = null;
    if (line) { setText(line, ''); line.classList.remove('is-ok'); }
  }, 3500);
}

// The line now shows the check before Save (set after `setRsMsg`).
export function noteSaveErrorShown() { rsSaveErrShown = true; }

export function forgetSaveError() { rsSaveErrShown = false; }

// An edit mended a problem of the check before Save: its summary goes too.
export function clearSaveError() {
  if (rsSaveErrShown) setRsMsg('');
}

export function isDirty() { return rsDirty; }

export function setDirty(dirty) {
  rsDirty = dirty;
  setUnsaved(dirty);
  show($('rs-dirty'), dirty);
  const revert = $('rs-revert');
  if (revert) revert.disabled = !dirty;
}

export function markDirty() { setDirty(true); }

export async function confirmDiscardIfDirty() {
  if (!rsDirty) return true;
  const name = $('rs-name') ? $('rs-name').value.trim() : '';
  return appConfirm({
    title: 'Discard unsaved changes?',
    message: `You have unsaved edits to “${name || 'this standard'}”. Switching away will lose them.`,
    okLabel: 'Discard changes',
    cancelLabel: 'Keep editing',
    danger: true,
  });
}
