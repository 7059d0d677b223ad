// The Audit view: the setup and scan, the proposal list, the Edit drawer, and apply and
// undo. This file wires them and registers the view; the rest of the folder is private to it.
import { isActionable } from '../../kit/focus.js';
import { folder, onFolderChange } from '../../core/folder.js';
import { registerView, currentView, on } from '../../core/registry.js';
import { chooseActiveFolder } from '../../frame/shell.js';
import { build } from './build.js';
import { wireSetup, scan, openConfig } from './setup.js';
import { wireList, showRow, exportCsv } from './list.js';
import { state } from './state.js';
import { wireDrawer, openEditDrawer } from './drawer.js';
import { wireApply, ownsBatch, askConfirm, doUndo } from './apply.js';
import { noteBatch, paintStrip } from './stale.js';
import { wireAiFill } from './ai_fill.js';

// Ctrl+Z undoes the batch just applied, Ctrl+E exports the CSV, while their buttons show.
function shortcut(key) {
  if (!state.ui) return false;
  const button = key === 'z' ? state.ui.appliedUndo : (key === 'e' ? state.ui.exportCsv : null);
  if (!isActionable(button)) return false;
  button.click();
  return true;
}

// Takes the view's nodes and wires it once, when the page starts.
function start() {
  state.ui = build({
    choose: () => chooseActiveFolder(),
    scan: () => scan(),
    apply: () => askConfirm(),
    undo: () => doUndo(),
    exportCsv: () => exportCsv(),
  });
  if (!state.ui) return;
  wireSetup();
  wireList({ onEdit: (p) => openEditDrawer(p) });
  wireDrawer();
  wireApply();
  wireAiFill();
  // A batch applied or undone from another view may have changed the files listed.
  for (const event of ['batch-applied', 'batch-undone']) on(event, (detail) => noteBatch(detail, ownsBatch(detail)));
  // A folder chosen elsewhere (the rail, another view) leaves the list the old folder's: the
  // strip says whose it is and scans the new one on request.
  onFolderChange(() => paintStrip());
  // A standard picked in the rail re-runs a scan whose results are on screen.
  on('standard-switched', ({ fromRail } = {}) => {
    if (fromRail && currentView() === 'audit' && state.face === 'results' && folder()) scan();
  });
}

// Scans the shared folder, then shows the row of one file (the Watch view's Fix). Answers
// 'shown', 'gone' when the scan lists rows but not that file, or 'empty' when it lists none.
async function showFile(path) {
  if (!state.ui) return 'empty';
  await scan();
  if (state.proposals.length === 0) return 'empty';
  return showRow(path) ? 'shown' : 'gone';
}

// Until the view has started (or when it could not), it has nothing to scan into.
function run() {
  return state.ui ? scan() : undefined;
}

registerView('audit', { start, run, openSetup: (step) => openConfig(step), shortcut, showFile },
  { label: 'Audit & fix', icon: 'audit' });
