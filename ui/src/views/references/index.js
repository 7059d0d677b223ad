// The References view: which drawings of the shared folder reference which files, and which
// references already point at files missing from it. Read-only: nothing is selected or
// applied here. It also opens the "DWG host support" dialog (dwg.js) and the repair and
// repath dialog (repath.js). This file wires the parts together and registers the view.
import { registerView } from '../../core/registry.js';
import { folder, onFolderChange, samePath } from '../../core/folder.js';
import { build } from './build.js';
import { state } from './state.js';
import { wireList, paintList } from './list.js';
import { mapReferences, resetView, refreshView } from './map.js';
import { openXrDwg, loadSavedPath } from './dwg.js';
import { openRepath, resetRepath } from './repath.js';

function start() {
  state.ui = build({ map: () => mapReferences(), repath: () => openRepath(), dwg: () => openXrDwg() });
  if (!state.ui) return;
  wireList((mode) => {
    state.mode = mode;
    paintList();
  });
  onFolderChange(() => {
    resetRepath();
    if (!samePath(folder(), state.root)) resetView();
  });
  resetView();
  loadSavedPath();
}

// Until the view has started (or when it could not), it has nothing to refresh, reset or run.
function refresh() { return state.ui ? refreshView() : undefined; }
function reset() { return state.ui ? resetView() : undefined; }
function run() { return state.ui ? mapReferences() : undefined; }

registerView('xref', { start, refresh, reset, run, openXrDwg, openRepath }, { label: 'References', icon: 'link' });
