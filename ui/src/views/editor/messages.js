// The editor's message line and its unsaved-work mark: the line under the form, the
// "Unsaved changes" mark with Revert, and the question asked before unsaved edits are lost.
import { setText, show } from '../../kit/dom.js';
import { setMessage } from '../../kit/message.js';
import { appConfirm } from '../../frame/app_dialog.js';
import { setUnsaved } from '../../core/standards.js';
import { discardQuestion } from './logic.js';
import { state } from './state.js';

const OK_MESSAGE_MS = 3500;

export function setRsMsg(text, isError = false) {
  clearTimeout(state.messageTimer);
  state.messageTimer = null;
  state.saveErrorShown = false;
  const line = state.ui && state.ui.msg;
  if (!line) return;
  setMessage(line, text || '', { error: isError });
  line.classList.remove('is-ok');
}

// Scrolls the message line into the dialog's view, for a message that reports a finished job
// (a learned standard's summary) while the form above it is long.
export function revealRsMsg() {
  const line = state.ui.msg;
  if (!line || typeof line.scrollIntoView !== 'function') return;
  line.scrollIntoView({ block: 'nearest' });
  // Once more after the next layout: the form painted with the message may still be growing.
  requestAnimationFrame(() => line.scrollIntoView({ block: 'nearest' }));
}

export function rsMsgOk(text) {
  setRsMsg(text);
  const line = state.ui.msg;
  if (!line) return;
  line.classList.add('is-ok');
  state.messageTimer = setTimeout(() => {
    state.messageTimer = null;
    setText(line, '');
    line.classList.remove('is-ok');
  }, OK_MESSAGE_MS);
}

// The line now shows the check before Save (set after `setRsMsg`).
export function noteSaveErrorShown() { state.saveErrorShown = true; }

export function forgetSaveError() { state.saveErrorShown = false; }

// An edit mended a problem of the check before Save: its summary goes too.
export function clearSaveError() {
  if (state.saveErrorShown) setRsMsg('');
}

export function setDirty(dirty) {
  state.dirty = dirty;
  setUnsaved(dirty);
  show(state.ui.dirtyMark, dirty);
  state.ui.revert.disabled = !dirty;
}

export function markDirty() { setDirty(true); }

export async function confirmDiscardIfDirty() {
  if (!state.dirty) return true;
  return appConfirm({
    title: 'Discard unsaved changes?',
    message: discardQuestion(state.form.name.trim()),
    okLabel: 'Discard changes',
    cancelLabel: 'Keep editing',
    danger: true,
  });
}
