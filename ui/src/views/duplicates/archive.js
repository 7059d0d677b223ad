// Archiving the copies not kept: the preview of what would move into _archive/, then the
// page's batch flow (the XREF check, the acknowledgement, the archive batch and its Undo),
// reported in the view's result bar. The flow and the bar are made when the view starts
// (makeArchive) and kept in `state`.
import { el, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { createBatchFlow, resultBar } from '../../frame/batch_flow.js';
import { focusLost } from '../../kit/focus.js';
import { currentView } from '../../core/registry.js';
import { state } from './state.js';
import {
  nonKeeperCopies, movableRows, archivePlanBase, archiveConfirm, archivedReport, archiveUndoneReport, previewFrom, previewTo, previewWhy,
} from './logic.js';

const LONG_PATH_TIP = 'This _archive path exceeds the Windows 260-character limit. The file still moves, but some CAD apps may not be able to open it there. Consider archiving fewer nested levels or shortening folder names.';

// A line of the view that is neither a batch done nor a failure.
function notice(text) {
  state.result.say(text);
}

// A command that failed: its sentence in the strip's error look.
export function failure(text) {
  state.result.say(text, { error: true });
}

export function hidePreview() {
  state.gates.preview.cancel();
  state.plan = [];
  state.referenced = new Map();
  state.flow.cancel();
  show(state.ui.preview, false);
  state.ui.previewList.replaceChildren();
}

function drawPreview() {
  const rows = state.plan.map((row) => {
    const marked = !row.collision && state.referenced.has(row.file_name);
    const classes = ['dup-preview-row'];
    if (row.collision) classes.push('is-blocked');
    if (marked) classes.push('is-referenced');
    // One line a row: the name (whole in its hover text when cut), where it goes, its badges.
    return el('div', { className: classes.join(' ') },
      el('div', { className: 'dup-preview-name', title: row.file_name }, row.file_name),
      moveLine(row),
      el('div', { className: 'dup-preview-badges' },
        marked ? el('span', { className: 'badge', title: referencedBy(state.referenced.get(row.file_name)) }, '⚠ referenced by a drawing') : null,
        !row.collision && row.path_too_long ? el('span', { className: 'badge dup-long', title: LONG_PATH_TIP }, 'path too long') : null));
  });
  state.ui.previewList.replaceChildren(...rows);
  show(state.ui.previewHead, rows.length > 0);
  show(state.ui.preview, true);
}

// The drawings that reference a file, for its badge's hover text: the first three.
function referencedBy(hosts) {
  const names = Array.isArray(hosts) ? hosts : [];
  if (names.length === 0) return 'A drawing references this file';
  return `Referenced by ${names.slice(0, 3).join(', ')}${names.length > 3 ? ', …' : ''}`;
}

// Where the file is and where it goes, read whole: a deep folder wraps after one of its "/".
function moveLine(row) {
  const text = `${previewFrom(row)} → ${previewTo(row, state.root)}`;
  const parts = text.split('/');
  const pieces = parts.flatMap((part, i) => (i < parts.length - 1 ? [`${part}/`, el('wbr')] : [part]));
  // A skipped row's reason in full: the line names it, its hover text says what it means.
  return el('div', { className: 'dup-preview-move', title: row.collision ? `${text} — ${previewWhy(row, state.root)}` : text }, ...pieces);
}

// The rows as previewed: a radio changed since does not alter them.
function archiveItems() {
  return movableRows(state.plan).map((r) => ({ old_path: r.old_path, new_path: r.new_path, keeper: state.keeperOf.get(r.old_path), label: r.file_name }));
}

// The archive's batch flow and result bar, made once when the view starts. The bars are
// placed by the caller; `hooks`: { rescan() after an archive or its undo, keepFocus() when a
// control that had the focus was hidden }.
export function makeArchive(hooks) {
  state.archiveHooks = hooks;
  const result = resultBar({ bar: 'dup-result', text: 'dup-result-text', undo: 'dup-undo' });
  state.result = result;
  state.flow = createBatchFlow({
    kind: 'archive',
    verb: 'archiving',
    ids: { bar: 'dup-confirm', msg: 'dup-confirm-msg', ack: 'dup-ack', ackBox: 'dup-ack-box', ackText: 'dup-ack-text', yes: 'dup-archive-now', no: 'dup-cancel' },
    yesLabel: 'Archive now',
    label: 'Confirm the archive',
    // The preview under the bar lists every file and marks those still referenced: the bar
    // lists none again, so the preview keeps its room at any size of the bar.
    listsFiles: false,
    root: () => state.root,
    chosen: archiveItems,
    checking: () => `${archivePlanBase(state.plan)} · checking XREF references…`,
    message: (items, impact) => archiveConfirm(state.plan, impact.brief),
    onChecked: (impact) => {
      // Each referenced name with the drawings that reference it, for the row's hover text.
      const hosts = new Map((Array.isArray(impact.references) ? impact.references : []).map((r) => [r.name, r.hosts]));
      state.referenced = new Map((Array.isArray(impact.warnings) ? impact.warnings : []).map((name) => [name, hosts.get(name) || []]));
      drawPreview();
    },
    onCancel: () => {
      hidePreview();
      if (focusLost()) state.ui.archive.focus();  // back to the button that opened the preview
    },
    onApplying: () => hidePreview(),
    // "Archive now" has closed with its bar: the focus goes to the outcome's headline (it
    // outlives the rescan), never to Undo, which a second Enter would press.
    onApplied: (outcome, items) => {
      // A batch that moved nothing was not applied: there is nothing to undo.
      const undoable = outcome.batchId > 0 && outcome.applied > 0;
      result.report(archivedReport(outcome, items, state.root), { canUndo: undoable });
      if (focusLost()) result.focus();
      state.archiveHooks.keepFocus();
      state.archiveHooks.rescan();
    },
    onFailed: (error) => {
      failure(`Couldn’t archive those files: ${error}`);
      state.archiveHooks.keepFocus();
    },
    // Stopped after some copies moved: the headline is the answer's, the groups are searched
    // again, and Undo opens the batch's undo preview.
    onStopped: (stopped) => {
      result.report({ headline: stopped.headline, detail: stopped.detail, look: 'partial' }, { canUndo: stopped.batchId > 0 });
      if (focusLost()) result.focus();
      state.archiveHooks.keepFocus();
      state.archiveHooks.rescan();
    },
    onUndone: archiveUndone,
    // An archive undone from History has no Undo left here.
    onForgotten: () => result.hideUndo(),
  });
  result.undo.addEventListener('click', () => state.flow.askUndo());
  return { confirmBar: state.flow.bar, resultBar: result.node };
}

export async function previewArchive() {
  state.result.hide();
  const copies = nonKeeperCopies(state.groups, state.keepers);
  const paths = copies.map((c) => c.path);
  if (paths.length === 0) {
    notice('No non-keepers to archive — every likely-duplicate group has a single file kept.');
    return;
  }
  hidePreview();
  state.keeperOf = new Map(copies.map((c) => [c.path, c.keeper]));
  const keepers = copies.map((c) => c.keeper ?? '');
  const reply = await state.gates.preview.ask(() => invoke('plan_archive_duplicates', { root: state.root, paths, keepers }));
  if (!reply) return;
  if ('error' in reply) {
    failure(`Couldn’t build the archive preview: ${reply.error}`);
    return;
  }
  const plan = reply.value;
  state.plan = Array.isArray(plan && plan.plans) ? plan.plans : [];
  drawPreview();
  if (movableRows(state.plan).length === 0) state.flow.ask({ text: archiveConfirm(state.plan) });
  else state.flow.ask();
}

// The undo this view asked for, confirmed in History: its outcome takes the bar's place.
function archiveUndone(outcome) {
  state.result.report(archiveUndoneReport(outcome, state.root));
  // History, where the undo was confirmed, has the focus and tells it there.
  if (currentView() === 'duplicates') {
    if (focusLost()) state.result.focus();
    state.archiveHooks.keepFocus();
  }
  state.archiveHooks.rescan();
}

// A new folder: the last archive is undone from History from now on.
export function forgetArchive() {
  state.flow.forget();
}
