// The Reorganize view: a dry run of the shared folder under the layout in the builder, the
// "Now" and "After" trees with the selection, and the moves through the page's batch flow.
// This file wires the parts and registers the view; the rest of the folder is private to it.
import { onFolderChange } from '../../core/folder.js';
import { registerView } from '../../core/registry.js';
import { build, RO_EMPTY_TITLE } from './build.js';
import { state } from './state.js';
import { showEmpty, paintEmptyGo } from './faces.js';
import { selectAll, toggleCollapse } from './selection.js';
import { makeApply, askReorgConfirm } from './apply.js';
import { reorgPreview, emptyAction, resetReorgView, refreshReorgView, replanForLayout } from './plan.js';
import { openLayoutBuilder, wireLayoutBuilder } from './builder.js';

function start() {
  state.ui = build({
    emptyAction,
    editLayout: () => openLayoutBuilder(),
    rescan: () => reorgPreview(),
    apply: () => askReorgConfirm(),
    selectAll,
    collapse: toggleCollapse,
  });
  if (!state.ui) return;
  const { confirmBar, resultBar } = makeApply();
  state.ui.actions.after(confirmBar, resultBar);
  state.layoutChosen = replanForLayout;
  wireLayoutBuilder();
  showEmpty(RO_EMPTY_TITLE);
  onFolderChange(() => {
    state.folderGone = false;
    paintEmptyGo();
  });
}

// Until the view has started (or when it could not), it has nothing to refresh, reset or run.
function refresh() { return state.ui ? refreshReorgView() : undefined; }
function reset() { return state.ui ? resetReorgView() : undefined; }
function run() { return state.ui ? reorgPreview() : undefined; }

registerView('reorg', { start, refresh, reset, run }, { label: 'Reorganize', icon: 'folders' });
