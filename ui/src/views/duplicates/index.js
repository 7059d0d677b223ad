// The Duplicates view: finds files whose names look like copies of one another in the shared
// folder, suggests a keeper in each group (the user may pick another), hides groups the user
// marks "Not a duplicate", and archives the copies not kept through the page's batch flow.
// This file wires the parts and registers the view; the rest of the folder is private to it.
import { registerView } from '../../core/registry.js';
import { state } from './state.js';
import { build } from './build.js';
import { wireCards, drawCards, newCards, restoreHidden } from './cards.js';
import { makeArchive, previewArchive, failure } from './archive.js';
import { findDuplicates, emptyAction, resetDuplicatesView, refreshDupView, paintEmpty, keepFocusInView } from './scan.js';

// After an archive or its undo the strip keeps the line about that batch (and its Undo); a
// hidden group or a restore changes what the view shows, and clears it like a new search.
const rescanAfterBatch = () => findDuplicates({ keepResult: true });

function start() {
  state.ui = build({
    emptyAction,
    rescan: () => findDuplicates(),
    archive: () => previewArchive(),
    restoreHidden,
    policy: (value) => {
      state.policy = value;
      newCards();
    },
    option: (name, on) => {
      state[name] = on;
      // The byte filter only narrows what is drawn; the other two change what is compared.
      if (name === 'bytesOnly') drawCards(); else findDuplicates();
    },
  });
  if (!state.ui) return;
  const { confirmBar, resultBar } = makeArchive({ rescan: rescanAfterBatch, keepFocus: keepFocusInView });
  state.ui.head.after(confirmBar, resultBar);
  wireCards({ rescan: () => findDuplicates(), failure });
  paintEmpty();
}

// Until the view has started (or when it could not), it has nothing to refresh, reset or run.
function refresh() { return state.ui ? refreshDupView() : undefined; }
function reset() { return state.ui ? resetDuplicatesView() : undefined; }
function run() { return state.ui ? findDuplicates() : undefined; }

registerView('duplicates', { start, refresh, reset, run }, { label: 'Duplicates', icon: 'copy' });
