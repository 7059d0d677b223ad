// The Audit view: the setup and scan, the proposal list, the Edit drawer, and apply and
// undo. This file wires them and registers the view; the rest of the folder is private to it.
import { $ } from '../../kit/dom.js';
import { isActionable } from '../../kit/focus.js';
import { folder } from '../../core/folder.js';
import { registerView, currentView, on } from '../../core/registry.js';
import { chooseActiveFolder } from '../../frame/shell.js';
import { wireSetup, scan, openConfig } from './setup.js';
import { wireList } from './list.js';
import { wireDrawer, openEditDrawer } from './drawer.js';
import { wireApply } from './apply.js';

// Ctrl+Z undoes the batch just applied, Ctrl+E exports the CSV, while their buttons show.
function shortcut(key) {
  const button = key === 'z' ? $('applied-undo') : (key === 'e' ? $('export-csv') : null);
  if (!isActionable(button)) return false;
  button.click();
  return true;
}

export function wireAuditView() {
  wireSetup({ chooseActiveFolder });
  wireList({ onEdit: (p) => openEditDrawer(p) });
  wireDrawer();
  wireApply();
  // A standard picked in the rail re-runs a scan whose results are on screen.
  on('standard-switched', ({ fromRail } = {}) => {
    if (fromRail && currentView() === 'audit' && !$('audit-results').hidden && folder()) scan();
  });
}

registerView('audit', { run: () => scan(), openSetup: (step) => openConfig(step), shortcut });
