// Which face the Watch view shows and its painting: the idle face (or a failed start) while
// nothing is watched or held, else the panel with its sub-line, liveness line and lists.
import { el, setText, show } from '../../kit/dom.js';
import { folder, samePath } from '../../core/folder.js';
import { setMessage } from '../../kit/message.js';
import { subLine, errorText, livenessText } from './logic.js';
import { paintFolders } from './folders.js';
import { paintAlerts } from './alerts.js';
import { state, watching } from './state.js';

export function paintIdle() {
  const ui = state.ui;
  if (state.gone && !state.failure) {
    ui.idleFace.show('Folder not found', `“${state.gone}” was deleted or moved, so it is no longer watched. Choose it where it is now to watch it again.`);
  } else if (state.failure && state.failure.notFound) {
    ui.idleFace.show('Folder not found', `${state.failure.text}. It may have been moved, renamed or taken offline — choose it where it is now.`);
  } else if (state.failure) {
    ui.idleFace.show('Couldn’t start watching', state.failure.text);
  } else {
    ui.idleFace.show('Watch folders for naming violations', [
      'Dravolint watches your chosen folders and flags any file that lands with a non-compliant name (the moment it\'s saved or renamed) against your active standard. Add as many folders as you like. ',
      el('b', {}, 'Alert-only:'),
      ' nothing is renamed, moved, or deleted; you fix flagged files from the Audit tab as usual.']);
  }
  setText(ui.idleAdd, folder() ? 'Watch this folder' : 'Choose folder…');
}

export function paintAddButton() {
  const ui = state.ui;
  const watched = folder() !== '' && state.folders.some((f) => samePath(f, folder()));
  for (const button of [ui.add, ui.idleAdd]) button.disabled = state.adding || watched;
  setText(ui.add, watched ? 'Watching this folder' : 'Watch this folder');
  // A folder not found is chosen again: watching it again cannot help.
  const choose = !folder() || Boolean(state.failure && state.failure.notFound) || (state.gone !== '' && samePath(state.gone, folder()));
  setText(ui.idleAdd, watched ? 'Watching this folder' : (choose ? 'Choose folder…' : 'Watch this folder'));
}

// The liveness line; a watch error tints it, and its words until the next news replaces them.
export function paintLive() {
  const ui = state.ui;
  show(ui.live, watching());
  const text = state.errorTint && state.errorMessage
    ? errorText(state.errorMessage)
    : livenessText({ checked: state.checked, flagged: state.alerts.size, last: state.lastName, time: state.lastTime });
  setMessage(ui.live, text, { error: state.errorTint });
}

export function paintPanel() {
  setText(state.ui.sub, subLine(state.folders.length, state.gone));
  show(state.ui.stopAll, watching());
  paintFolders();
  paintAlerts();
  paintLive();
}

// Shows the active panel while anything is watched or held, else the idle face.
export function repaint() {
  if (!state.ui) return;
  const active = watching() || state.alerts.size > 0;
  if (active) state.failure = null;
  show(state.ui.panel, active);
  if (active) {
    state.ui.idleFace.hide();
    paintPanel();
  } else paintIdle();
  paintAddButton();
}

export function showPanel() {
  show(state.ui.panel, true);
  state.ui.idleFace.hide();
  paintPanel();
}

export function showIdle() {
  show(state.ui.panel, false);
  paintIdle();
}

export function isIdle() { return state.ui.panel.hidden; }
