// What the user and the core do to the watch: add, stop, clear, dismiss, reveal, fix in the
// Audit view, and the core's "watch:alert", "watch:checked" and "watch:error" news.
import { invoke } from '../../core/bridge.js';
import { folder, setFolder, samePath } from '../../core/folder.js';
import { current as standardInUse, inUseLabel } from '../../core/standards.js';
import { viewHook } from '../../core/registry.js';
import { showView, chooseActiveFolder } from '../../frame/shell.js';
import { setStatus } from '../../kit/status.js';
import { focusLost, focusHeading } from '../../kit/focus.js';
import { clockTime } from '../../kit/format.js';
import { GONE_TEXT, folderGoneText, readAlert, readChecked, watchedFolderFor, liesIn, goneFolder, notFound } from './logic.js';
import { paintFolders } from './folders.js';
import { paintAlerts, paintNewAlerts } from './alerts.js';
import { paintAddButton, paintLive, paintPanel, repaint, showPanel, showIdle, isIdle } from './face.js';
import { state, watching } from './state.js';

export async function addCurrentFolderToWatch() {
  const path = folder();
  // No folder, or one not found since it was chosen: the way on is to choose one.
  if (!path || (state.failure && state.failure.notFound && samePath(state.failure.path, path)) || (state.gone !== '' && samePath(state.gone, path))) {
    await chooseActiveFolder();
    return;
  }
  if (state.folders.some((f) => samePath(f, path)) || state.adding) return;
  state.failure = null;
  state.gone = '';
  state.goneFolders = state.goneFolders.filter((f) => !samePath(f, path));
  state.errorTint = false;
  state.errorMessage = '';
  showPanel();
  state.adding = true;
  paintAddButton();
  // The watch keeps the standard it started with; its row names it.
  const standard = inUseLabel();
  try {
    const watched = await invoke('start_watch', { path, ruleset: standardInUse() });
    const added = typeof watched === 'string' ? watched : path;
    state.standardOf.set(added, standard);
    if (!watching()) {
      state.checked = 0;
      state.lastName = '';
      state.lastTime = '';
    }
    if (!state.folders.includes(added)) state.folders.push(added);
    state.adding = false;
    paintPanel();
    paintAddButton();
    // The button now reads "Watching this folder" (or went with the idle face): the focus
    // lands on the folder's row.
    if (focusLost()) paintFolders(state.folders.indexOf(added));
    return;
  } catch (error) {
    state.adding = false;
    state.failure = { text: String(error), notFound: notFound(error), path };
    showIdle();
  }
  paintAddButton();
  if (focusLost()) focusHeading(state.ui.idleTitle);
}

export async function stopFolder(path, focusAt = -1) {
  try {
    await invoke('stop_watch', { path });
  } catch {
    // Stopping is idempotent: a failure leaves nothing to undo.
  }
  state.folders = state.folders.filter((f) => f !== path);
  state.standardOf.delete(path);
  repaint();
  if (focusAt >= 0 && watching()) paintFolders(focusAt);
}

export async function stopAll() {
  try {
    await invoke('stop_watch', {});
  } catch {
    // As above.
  }
  state.folders = [];
  state.standardOf.clear();
  repaint();
}

export function clearAlerts() {
  state.arriving.clear();
  state.alerts.clear();
  repaint();
}

export function dismiss(alert, focusAt = -1) {
  state.alerts.dismiss(alert.path);
  repaint();
  if (focusAt >= 0) paintAlerts(focusAt);
}

export async function reveal(alert) {
  try {
    await invoke('reveal_path', { path: alert.path });
  } catch {
    // Nothing to say: the file may be gone, and Fix tells the user that.
  }
}

// Opens the file's row in the Audit view. An alert from a folder other than the shared one
// first makes its watched folder the shared folder, so the scan covers the file. The alert
// keeps the folder it came from: once that folder is deleted or moved its watch is stopped,
// and the Audit, showing some other folder, would otherwise be opened on results that are
// not the file's. Then the view stays and says where the folder went.
export async function fixInAudit(alert) {
  const home = alert.folder || watchedFolderFor(alert.path, state.folders);
  if (home && state.goneFolders.some((f) => samePath(f, home))) {
    setStatus(folderGoneText(home));
    return;
  }
  if (!liesIn(alert.path, folder())) {
    if (!home) {
      setStatus(GONE_TEXT);
      return;
    }
    setFolder(home);
  }
  showView('audit');
  const showFile = viewHook('audit', 'showFile');
  if (!showFile) return;
  const outcome = await showFile(alert.path);
  if (outcome === 'gone') setStatus(GONE_TEXT);
}

// ---- news from the core's watch threads ---------------------------------------------------

// Alerts can arrive by the thousand (a folder of drawings copied in): they wait in
// `state.arriving` and are taken in together once per frame, so the window keeps answering
// while they come.
export function onAlert(payload) {
  const alert = readAlert(payload);
  if (alert) state.arriving.push(alert);
}

export function takeAlerts(batch) {
  const at = clockTime();
  const fresh = [];
  for (const alert of batch) {
    alert.at = at;
    alert.folder = watchedFolderFor(alert.path, state.folders);
    if (state.alerts.add(alert)) fresh.push(alert);
  }
  if (fresh.length === 0) return;
  state.errorMessage = '';
  if (isIdle()) repaint();
  else {
    paintNewAlerts(fresh);
    paintLive();
  }
}

export function onChecked(payload) {
  const checked = readChecked(payload);
  if (!checked) return;
  state.errorMessage = '';  // later liveness texts replace the words; the tint stays
  state.checked += checked.count;
  if (checked.last) state.lastName = checked.last;
  state.lastTime = clockTime(new Date(), { seconds: true });
  paintLive();
}

// A watched folder deleted or moved: its watch sees nothing more, so it is stopped (never
// left "Watching" a folder that is gone) and the view says so.
export function onError(payload) {
  state.errorTint = true;
  state.errorMessage = typeof payload === 'string' ? payload : String(payload ?? '');
  const gone = goneFolder(state.errorMessage);
  const watched = gone ? state.folders.find((f) => samePath(f, gone)) : undefined;
  if (watched !== undefined) {
    state.gone = watched;
    state.goneFolders = [...state.goneFolders.filter((f) => !samePath(f, watched)), watched];
    stopFolder(watched);
  }
  showPanel();
}
