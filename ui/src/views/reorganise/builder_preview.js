// The layout builder's live preview: sample names (the last dry run's, the shared folder's or
// the standard's) placed by the core with the same code as the dry run, drawn as a tree.
import { el, setText } from '../../kit/dom.js';
import { requestGate } from '../../kit/requests.js';
import { sampleToken } from '../../kit/sample_token.js';
import { invoke } from '../../core/bridge.js';
import { folder } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { ro } from './state.js';
import { readLayout } from './builder_state.js';
import { buildPreviewTree, previewNames, rootName } from './logic.js';
import { renderTree } from './tree.js';

const PREVIEW_DELAY_MS = 180;

let timer = null;
let area = null;
let source = null;
const gate = requestGate();

// A redrawn preview keeps the keyboard where it was: a folder of the old tree that had the
// focus hands it to the one in the same place of the new tree.
const FOCUSABLE = 'button, [tabindex="0"]';

function drawPreview(rows, fallback, rootLabel) {
  const { root, parked } = buildPreviewTree(rows, fallback);
  const ctx = { kind: 'preview', parked, selection: new Set(), newFolders: new Set(), folderBoxes: [], fileBoxes: [] };
  const at = area.contains(document.activeElement) ? [...area.querySelectorAll(FOCUSABLE)].indexOf(document.activeElement) : -1;
  area.replaceChildren(renderTree(root, rootLabel, ctx));
  if (at < 0) return;
  const now = [...area.querySelectorAll(FOCUSABLE)];
  if (now.length > 0) now[Math.min(at, now.length - 1)].focus();
}

async function runPreview() {
  const layout = readLayout();
  // Until the standards have loaded there is nothing to place names by; their arrival
  // schedules the preview again.
  if (!standardInUse()) return;
  if (layout.segments.length === 0) {
    gate.cancel();
    setText(source, '');
    setText(area, el('p', { className: 'lo-hint' }, 'Add a folder segment above to see where your files will land.'));
    return;
  }
  const shared = folder();
  const { names, source: from } = previewNames({
    plans: ro.plans, planRoot: ro.root, sharedFolder: shared, ruleset: standardInUse(), sampleToken,
  });
  setText(source, `· ${from}`);
  const ticket = gate.next();
  let rows;
  try {
    rows = await invoke('preview_layout', { layout, ruleset: standardInUse(), names });
  } catch (error) {
    if (!gate.isCurrent(ticket)) return;
    setText(area, el('p', { className: 'lo-hint is-error' }, `Couldn’t build the preview: ${error}`));
    return;
  }
  // Only the newest request paints, and only for the folder still shared.
  if (!gate.isCurrent(ticket) || folder() !== shared) return;
  drawPreview(Array.isArray(rows) ? rows : [], layout.fallback, shared && ro.root ? rootName(ro.root) : 'This folder');
}

export function schedulePreview() {
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => { timer = null; runPreview(); }, PREVIEW_DELAY_MS);
}

export function wirePreview(previewArea, sourceLine) {
  area = previewArea;
  source = sourceLine;
}
