// The Duplicates view: finds files whose names look like copies of one another in the shared
// folder, suggests a keeper in each group (the user may pick another), hides groups the user
// marks "Not a duplicate", and archives the copies not kept through the page's batch flow.
// This file wires the parts and registers the view; the rest of the folder is private to it.
import { $ } from '../../kit/dom.js';
import { registerView } from '../../core/registry.js';
import { dup } from './state.js';
import { buildView } from './build.js';
import { wireCards, drawCards, newCards, restoreHidden } from './cards.js';
import { wireArchive, previewArchive, confirmBar, result, failure } from './archive.js';
import { findDuplicates, emptyAction, resetDuplicatesView, refreshDupView, paintEmpty, keepFocusInView } from './scan.js';

// After an archive or its undo the strip keeps the line about that batch (and its Undo); a
// hidden group or a restore changes what the view shows, and clears it like a new search.
const rescanAfterBatch = () => findDuplicates({ keepResult: true });

function wireDuplicatesView() {
  const body = $('dup-body');
  if (!body) return;
  buildView(body, { confirmBar, resultBar: result.node }, {
    emptyAction,
    rescan: () => findDuplicates(),
    archive: () => previewArchive(),
    restoreHidden,
    policy: (value) => {
      dup.policy = value;
      newCards();
    },
    option: (name, on) => {
      dup[name] = on;
      // The byte filter only narrows what is drawn; the other two change what is compared.
      if (name === 'bytesOnly') drawCards(); else findDuplicates();
    },
  });
  wireCards({ rescan: () => findDuplicates(), failure });
  wireArchive({ rescan: rescanAfterBatch, keepFocus: keepFocusInView });
  paintEmpty();
}

registerView('duplicates', { start: wireDuplicatesView, refresh: refreshDupView, reset: resetDuplicatesView, run: () => findDuplicates() },
  { label: 'Duplicates', icon: 'copy' });
