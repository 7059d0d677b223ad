// The Watch view: folders watched for newly arrived files whose names break the standard in
// use, the alerts as they come, and a liveness line. It renames nothing: Fix takes the user
// to the Audit view, where every fix runs through the usual preview and approval.
//
// The core sends "watch:alert", "watch:checked" and "watch:error" from its watch threads;
// the view listens to them once, when the page starts, for the page's whole life, and builds
// itself on the first of them if it was not shown before.
import { listen } from '../../core/bridge.js';
import { registerView } from '../../core/registry.js';
import { build } from './build.js';
import { state } from './state.js';
import { wireFolderList } from './folders.js';
import { wireAlertList } from './alerts.js';
import { repaint } from './face.js';
import {
  addCurrentFolderToWatch, stopFolder, stopAll, clearAlerts, dismiss, reveal, fixInAudit, onAlert, onChecked, onError,
} from './actions.js';

function ensureBuilt() {
  if (state.ui) return true;
  state.ui = build({ add: addCurrentFolderToWatch, stopAll, clear: clearAlerts });
  if (!state.ui) return false;
  wireFolderList(stopFolder);
  wireAlertList({ fix: fixInAudit, reveal, dismiss });
  repaint();
  return true;
}

function refresh() {
  if (ensureBuilt()) repaint();
}

// A new folder clears a watch error's tint and a failed start's message (it named the old
// folder); the watches themselves go on.
function reset() {
  state.errorTint = false;
  state.errorMessage = '';
  state.failure = null;
  repaint();
}

// The core's news is heard from the start, for the page's whole life.
function start() {
  ensureBuilt();
  const news = (handle) => (event) => { if (ensureBuilt()) handle(event && event.payload); };
  listen('watch:alert', news(onAlert));
  listen('watch:checked', news(onChecked));
  listen('watch:error', news(onError));
}

registerView('watch', { start, refresh, reset }, { label: 'Watch', icon: 'eye' });
