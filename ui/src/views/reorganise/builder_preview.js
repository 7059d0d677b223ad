// The layout builder's live preview: sample names (the last dry run's, the shared folder's or
// the standard's) placed by the core with the same code as the dry run, drawn as a tree.
import { el, setText } from '../../kit/dom.js';
import { sampleToken } from '../../kit/sample_token.js';
import { invoke } from '../../core/bridge.js';
import { folder, samePath } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { state } from './state.js';
import { readLayout } from './builder_state.js';
import { buildPreviewTree, previewNames, rootName } from './logic.js';
import { renderTree } from './tree.js';

const PREVIEW_DELAY_MS = 180;

// A redrawn preview keeps the keyboard where it was: a folder of the old tree that had the
// focus hands it to the one in the same place of the new tree.
const FOCUSABLE = 'button, [tabindex="0"]';

function drawPreview(rows, fallback, rootLabel) {
  const { root, parked } = buildPreviewTree(rows, fallback);
  const ctx = { kind: 'preview', parked, selection: new Set(), newFolders: new Set(), folderBoxes: [], fileBoxes: [] };
  const at = state.preview.area.contains(document.activeElement) ? [...state.preview.area.querySelectorAll(FOCUSABLE)].indexOf(document.activeElement) : -1;
  state.preview.area.replaceChildren(renderTree(root, rootLabel, ctx));
  if (at < 0) return;
  const now = [...state.preview.area.querySelectorAll(FOCUSABLE)];
  if (now.length > 0) now[Math.min(at, now.length - 1)].focus();
}

async function runPreview() {
  const layout = readLayout();
  // Until the standards have loaded there is nothing to place names by; their arrival
  // schedules the preview again.
  if (!standardInUse()) return;
  if (layout.segments.length === 0) {
    state.gates.preview.cancel();
    setText(state.preview.source, '');
    setText(state.preview.area, el('p', { className: 'lo-hint' }, 'Add a folder segment above to see where your files will land.'));
    return;
  }
  const shared = folder();
  const { names, source: from } = previewNames({
    plans: state.plans, planRoot: state.root, sharedFolder: shared, ruleset: standardInUse(), sampleToken,
  });
  setText(state.preview.source, `· ${from}`);
  // With the shared folder the core spells each level as the dry run will: beside an existing
  // "DWG/" the files go into "DWG", not a "dwg" of their own.
  const args = shared ? { layout, ruleset: standardInUse(), names, path: shared } : { layout, ruleset: standardInUse(), names };
  const reply = await state.gates.preview.ask(() => invoke('preview_layout', args));
  if (!reply) return;
  if ('error' in reply) {
    setText(state.preview.area, el('p', { className: 'lo-hint is-error' }, `Couldn’t build the preview: ${reply.error}`));
    return;
  }
  // Only the newest request paints, and only for the folder still shared.
  if (!samePath(folder(), shared)) return;
  const rows = reply.value;
  drawPreview(Array.isArray(rows) ? rows : [], layout.fallback, shared && state.root ? rootName(state.root) : 'This folder');
}

export function schedulePreview() {
  if (state.preview.timer !== null) clearTimeout(state.preview.timer);
  state.preview.timer = setTimeout(() => { state.preview.timer = null; runPreview(); }, PREVIEW_DELAY_MS);
}

export function wirePreview(previewArea, sourceLine) {
  state.preview.area = previewArea;
  state.preview.source = sourceLine;
}
