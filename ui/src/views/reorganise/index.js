// The Reorganize view: a dry run of the shared folder under the layout in the builder, the
// "Now" and "After" trees with the selection, and the moves through the page's batch flow.
// This file wires the parts and registers the view; the rest of the folder is private to it.
import { $ } from '../../kit/dom.js';
import { onFolderChange } from '../../core/folder.js';
import { registerView } from '../../core/registry.js';
import { ui, buildView, RO_EMPTY_TITLE } from './build.js';
import { showEmpty, paintEmptyGo } from './faces.js';
import { selectAll, toggleCollapse } from './selection.js';
import { confirmBar, result, askReorgConfirm, wireApply } from './apply.js';
import { reorgPreview, emptyAction, resetReorgView, refreshReorgView } from './plan.js';
import { openLayoutBuilder, wireLayoutBuilder } from './builder.js';

function wireReorgView() {
  const body = $('reorg-body');
  if (!body) return;
  buildView(body, { confirmBar, resultBar: result.node }, {
    emptyAction,
    editLayout: () => openLayoutBuilder(),
    rescan: () => reorgPreview(),
    apply: () => askReorgConfirm(),
    selectAll,
    collapse: toggleCollapse,
  });
  wireApply();
  wireLayoutBuilder();
  showEmpty(RO_EMPTY_TITLE);
  onFolderChange(paintEmptyGo);
}

registerView('reorg', { start: wireReorgView, refresh: refreshReorgView, reset: resetReorgView, run: reorgPreview },
  { label: 'Reorganize', icon: 'folders' });
