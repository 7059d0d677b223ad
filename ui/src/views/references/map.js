// Mapping the shared folder's references and the view's two faces: the empty face (nothing
// mapped, nothing found, or a failure) and the results.
import { invoke } from '../../core/bridge.js';
import { folder, samePath } from '../../core/folder.js';
import { current as currentStandard } from '../../core/standards.js';
import { el, setText, show } from '../../kit/dom.js';
import { plural, groupDigits } from '../../kit/format.js';
import { unreadableLines } from '../../frame/batch_flow.js';
import { chooseActiveFolder, focusViewHeading } from '../../frame/shell.js';
import { focusLost } from '../../kit/focus.js';
import { summaryText, scannedText, noReferencesFace, skippedDwgText, noteText } from './logic.js';
import { paintList } from './list.js';
import { paintBadge, openXrDwg } from './dwg.js';
import { state } from './state.js';

const EMPTY_SUB = () => ['See which drawings XREF which files, and which references point to files ',
  el('b', {}, 'missing'), ' from this folder (already broken). ', el('b', {}, 'Read-only:'),
  ' Dravolint reads reference tables only; it never opens or changes drawing contents.'];

// `tick`: the folder was mapped and nothing is missing. `choose`: the way on is to choose a
// folder (none is chosen, or the one chosen is gone).
function showEmpty(title, sub, tick = false, choose = !folder()) {
  const ui = state.ui;
  state.faceTitle = title;
  state.choose = choose;
  ui.emptyFace.show(title, sub, { done: tick });
  setText(ui.emptyButton, choose ? 'Choose folder…' : 'Map references');
  show(ui.results, false);
}

// A folder moved, renamed or taken offline since it was chosen: mapping again cannot help.
const NOT_FOUND = /^Folder not found: /;

export async function mapReferences() {
  const root = folder();
  if (root && state.choose && state.faceTitle === 'Folder not found') {
    await chooseActiveFolder();
    return;
  }
  if (!root) {
    showEmpty('Choose a folder to map references', EMPTY_SUB());
    await chooseActiveFolder();
    return;
  }
  const ui = state.ui;
  state.root = root;
  ui.emptyFace.hide();
  show(ui.results, true);
  setText(ui.subline, `${root} · mapping references…`);
  show(ui.countHead, false);
  show(ui.caution, false);
  show(ui.coverage, false);
  ui.list.replaceChildren();
  // "Map references" went with the empty face: the focus lands on the view's heading.
  if (focusLost()) focusViewHeading('xref');
  // A reply older than the newest mapping, or for a folder no longer shared, is dropped.
  const reply = await state.mapping.ask(() => invoke('xref_graph', { path: root, ruleset: currentStandard() }), () => samePath(folder(), root));
  if (!reply) return;
  if ('error' in reply) {
    if (NOT_FOUND.test(String(reply.error))) {
      showEmpty('Folder not found', `${reply.error}. It may have been moved, renamed or taken offline — choose it where it is now.`, false, true);
    } else {
      showEmpty('Couldn’t map references', String(reply.error));
    }
    return;
  }
  paintGraph(reply.value, root);
}

function paintGraph(graph, root) {
  const ui = state.ui;
  state.graph = graph;
  paintBadge();
  if ((graph.edges || []).length === 0) {
    const face = noReferencesFace(graph, root);
    showEmpty(face.title, face.sub, face.tick);
    return;
  }
  ui.emptyFace.hide();
  show(ui.results, true);
  setText(ui.subline, `${root} · ${summaryText(graph)}`);
  // The caution below says how many DWG drawings went unread; the note does not say it again.
  const note = noteText(graph.note, { withoutSkippedDwg: (graph.dwg_hosts_skipped || 0) > 0 });
  setText(ui.coverage, note);
  show(ui.coverage, note !== '');
  paintCount(graph, root);
  show(ui.countHead, true);
  paintCaution(graph.dwg_hosts_skipped || 0);
  paintList();
}

// "Scanned 12 drawings · 2 unreadable": the unreadable count opens on the drawings it counts,
// each by its place under the folder and the reader's reason, as the rename check's list does.
function paintCount(graph, root) {
  const ui = state.ui;
  const { lines, more } = unreadableLines({ unreadable: graph.unreadable, unreadableCount: graph.hosts_unreadable }, root);
  const unread = Number(graph.hosts_unreadable) || 0;
  if (unread === 0 || lines.length === 0) {
    setText(ui.count, scannedText(graph));
    return;
  }
  const rows = lines.map((line) => el('li', {}, line));
  if (more > 0) rows.push(el('li', { className: 'xr-unread-more' }, `…and ${groupDigits(more)} more`));
  setText(ui.count, scannedText({ ...graph, hosts_unreadable: 0 }), ' · ',
    el('details', { className: 'xr-unread' }, el('summary', {}, `${groupDigits(unread)} unreadable`), el('ul', { className: 'xr-unread-list' }, rows)));
}

function paintCaution(skipped) {
  const ui = state.ui;
  show(ui.caution, skipped > 0);
  if (skipped <= 0) return;
  ui.caution.replaceChildren(el('span', { className: 'warn-icon', aria: { hidden: 'true' } }, '⚠'),
    el('span', { className: 'xr-caution-text' }, el('b', {}, skippedDwgText(skipped)),
      ` Any XREFs inside ${plural(skipped, 'it', 'them')} aren’t in this map, so it may be incomplete.`),
    el('button', { type: 'button', className: 'btn small', on: { click: () => openXrDwg() } }, 'Set up DWG…'));
}

export function resetView() {
  const ui = state.ui;
  state.mapping.cancel();
  state.graph = null;
  state.root = null;
  ui.list.replaceChildren();
  show(ui.countHead, false);
  show(ui.coverage, false);
  show(ui.caution, false);
  showEmpty('Map references in a folder', EMPTY_SUB());
}

// Shown again: a map of the shared folder with references stays; anything else is redrawn.
export function refreshView() {
  if (!samePath(folder(), state.root)) { resetView(); return; }
  if (state.root && state.graph && (state.graph.edges || []).length > 0) return;
  // A folder not found keeps its face: its words and its button say to choose one.
  if (state.ui.results.hidden && !state.choose) showEmpty(state.faceTitle || 'Map references in a folder', EMPTY_SUB());
}
