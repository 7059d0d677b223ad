// The History view: the batches of the change journal with Undo behind a preview, the search
// over single changes, the jump from a hit to its batch, and the compliance report. This file
// wires the parts together and registers the view; it spans every folder, so a new folder
// resets nothing.
import { registerView, on } from '../../core/registry.js';
import { build } from './build.js';
import { state } from './state.js';
import { loadHistory, wireBatchList, showUndoMessage, goToBatch } from './batches.js';
import { wireSearch, runSearch, clearSearch, refreshShownSearch } from './search.js';
import { toggleReport, saveReport } from './report.js';
import { focusHeading } from '../../kit/focus.js';

function start() {
  state.ui = build({
    toggleReport,
    saveReport,
    refresh: () => { showUndoMessage(''); refresh(); },
    search: () => { showUndoMessage(''); runSearch(); },
    clear: () => { showUndoMessage(''); clearSearch(); },
    skipToBatches,
  });
  if (!state.ui) return;
  wireBatchList();
  wireSearch();
  // Every apply and undo, here or in another view, changes the journal.
  on('batch-applied', () => {
    showUndoMessage('');
    refreshShownSearch();
    refresh();
  });
  on('batch-undone', () => {
    refreshShownSearch();
    refresh();
  });
  // A batch's number in an answer, here or in another view, is a link to its row.
  on('show-batch', (detail) => goToBatch(detail?.id, { preview: Boolean(detail?.preview) }));
}

// The list's own Tab stop (the batch last moved to, at first the newest), or the words that
// stand in its place while there is no batch.
function skipToBatches() {
  const { list, label, empty } = state.ui;
  const row = list.querySelector('.hist-row[tabindex="0"]') || list.querySelector('.hist-row');
  if (row) row.focus();
  else focusHeading(empty.hidden ? label : empty);
}

async function refresh() {
  if (!state.ui) return;
  try {
    await loadHistory();
  } catch (e) {
    console.error('history:', e);
  }
}

registerView('history', { start, refresh },
  { label: 'History', icon: 'clock' });
