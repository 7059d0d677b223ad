// The Watch view: folders watched for newly arrived files whose names break the standard in
// use, the alerts as they come, and a liveness line. It renames nothing: Fix takes the user
// to the Audit view, where every fix runs through the usual preview and approval.
//
// The core sends "watch:alert", "watch:checked" and "watch:error" from its watch threads;
// the view listens to them once, when it starts, for the page's whole life.
import { listen } from '../../core/bridge.js';
import { registerView } from '../../core/registry.js';
import { build } from './build.js';
import { state } from './state.js';
import { wireFolderList } from './folders.js';
import { wireAlertList } from './alerts.js';
import { repaint } from './face.js';
import { frameQueue } from '../../kit/frame_queue.js';
import {
  addCurrentFolderToWatch, stopFolder, stopAll, clearAlerts, dismiss, reveal, fixInAudit, onAlert, takeAlerts, onChecked, onError,
} from './actions.js';

// Builds and wires the view once, when the page starts. The core's news is heard from then
// on, for the page's whole life.
function start() {
  state.ui = build({ add: addCurrentFolderToWatch, stopAll, clear: clearAlerts });
  if (!state.ui) return;
  wireFolderList(stopFolder);
  wireAlertList({ fix: fixInAudit, reveal, dismiss });
  repaint();
  state.arriving = frameQueue(takeAlerts);
  const news = (handle) => (event) => handle(event && event.payload);
  listen('watch:alert', news(onAlert));
  listen('watch:checked', news(onChecked));
  listen('watch:error', news(onError));
}

function refresh() {
  if (state.ui) repaint();
}

// A new folder clears a watch error's tint and a failed start's message (it named the old
// folder); the watches themselves go on.
function reset() {
  if (!state.ui) return;
  state.errorTint = false;
  state.errorMessage = '';
  state.failure = null;
  repaint();
}

registerView('watch', { start, refresh, reset }, { label: 'Watch', icon: 'eye' });
