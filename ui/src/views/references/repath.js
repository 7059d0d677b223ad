// The "Repair & repath references" dialog: plans, as a dry run, which saved XREF paths in the
// shared folder's drawings get which new paths, shows the plan per drawing, and saves it as
// an AutoCAD script or an AutoLISP program for the user to run inside AutoCAD. Nothing here
// writes a drawing.
import { invoke, dialog, hasSaveDialog } from '../../core/bridge.js';
import { folder } from '../../core/folder.js';
import { current as currentStandard } from '../../core/standards.js';
import { unreadableLines } from '../../frame/batch_flow.js';
import { el, setText, show } from '../../kit/dom.js';
import { createModal } from '../../kit/modal.js';
import { formatTimeAbs, relFolder } from '../../kit/format.js';
import { wireTabList } from '../../kit/tabs.js';
import {
  REPATH_MODES, NO_BATCH_LABEL, DIALECTS, offeredBatches, batchLabel, parseBatchId, repathHeadline, hostPathCount,
  planHosts, UNRESOLVED_TAG,
} from './repath_logic.js';
import { noteText } from './logic.js';
import { state } from './state.js';

const COPIED_MS = 1400;

function build() {
  if (state.repathUi) return state.repathUi;
  const close = el('button', { type: 'button', className: 'modal-close', aria: { label: 'Close repair and repath' } }, '×');
  const mode = el('select', { id: 'xr-rp-mode', className: 'xr-rp-select' },
    ...REPATH_MODES.map((m) => el('option', { value: m.value }, m.label)));
  const batch = el('select', { id: 'xr-rp-batch', className: 'xr-rp-select' });
  const batchRow = el('div', { className: 'xr-rp-row', hidden: true },
    el('label', { htmlFor: 'xr-rp-batch', className: 'xr-rp-label' }, 'Batch'), batch);
  const generate = el('button', { type: 'button', className: 'btn primary', id: 'xr-rp-generate' }, 'Generate repath script');
  const saveScr = el('button', { type: 'button', className: 'btn', id: 'xr-rp-save-scr', hidden: true }, 'Save script (.scr)');
  const saveLsp = el('button', { type: 'button', className: 'btn', id: 'xr-rp-save-lsp', hidden: true }, 'Save AutoLISP (.lsp)');
  const scrButton = el('button', { type: 'button', className: 'seg', dataset: { dialect: 'scr' } }, 'AutoCAD .scr');
  const lspButton = el('button', { type: 'button', className: 'seg', dataset: { dialect: 'lsp' } }, 'AutoLISP');
  const segmented = el('div', { className: 'segmented', role: 'group', aria: { label: 'Script dialect' } }, scrButton, lspButton);
  const copy = el('button', { type: 'button', className: 'btn small', id: 'xr-rp-copy' }, 'Copy');
  const code = el('pre', { className: 'xr-rp-code', id: 'xr-rp-code', tabIndex: 0, aria: { label: 'Repath script' } });
  const scriptView = el('details', { className: 'rs-details xr-rp-view', id: 'xr-rp-view', hidden: true },
    el('summary', {}, 'View script'), el('div', { className: 'xr-rp-view-head' }, segmented, copy), code);
  const status = el('p', { className: 'xr-rp-status', id: 'xr-rp-status', role: 'status' });
  const preview = el('div', { className: 'xr-rp-preview', id: 'xr-rp-preview', hidden: true });
  const panel = el('div', { className: 'modal xr-rp' }, close,
    el('h2', { id: 'xr-rp-title' }, 'Repair & repath references'),
    el('p', { className: 'onboard-lead' }, 'Generate a CAD-runnable script (AutoCAD ', el('code', {}, '.scr'),
      ' + AutoLISP) that resets broken or stale XREF paths in one pass. ',
      el('b', {}, 'Dravolint never edits your drawings'),
      ' — it writes a script you run inside AutoCAD after a dry-run preview you approve. ',
      el('b', {}, 'Test on a copy first.')),
    el('div', { className: 'xr-rp-row' }, el('label', { htmlFor: 'xr-rp-mode', className: 'xr-rp-label' }, 'What to fix'), mode),
    batchRow,
    el('div', { className: 'xr-rp-buttons' }, generate, saveScr, saveLsp),
    scriptView, status, preview);
  const overlay = el('div', { className: 'onboard-overlay', id: 'xr-repath-overlay', role: 'dialog', aria: { modal: 'true' }, hidden: true }, panel);
  overlay.setAttribute('aria-labelledby', 'xr-rp-title');
  document.body.append(overlay);
  const modal = createModal(overlay, { panel, focus: mode });
  close.addEventListener('click', () => modal.close());
  mode.addEventListener('change', () => changeMode());
  generate.addEventListener('click', () => generateRepath());
  saveScr.addEventListener('click', () => saveRepath('scr'));
  saveLsp.addEventListener('click', () => saveRepath('lsp'));
  // The dialect control: the pressed button is its one tab stop; the arrow keys move and apply.
  wireTabList([scrButton, lspButton], {
    onSelect: (button) => { state.repath.setDialect(button.dataset.dialect); paintScript(); },
    followFocus: true,
  });
  copy.addEventListener('click', () => copyScript());
  state.repathUi = { modal, mode, batch, batchRow, saveScr, saveLsp, view: scriptView, scrButton, lspButton, copy, code,
    status, preview };
  paintScript();
  return state.repathUi;
}

function say(text) { build().status.textContent = text; }

// Shows the batch row in batch mode only, and then reloads the batches on offer.
async function syncBatchRow() {
  const p = build();
  const inBatch = p.mode.value === 'batch';
  show(p.batchRow, inBatch);
  if (!inBatch) { state.repathLoads.cancel(); return; }
  const root = folder();
  const reply = await state.repathLoads.ask(() => invoke('list_batches', {}));
  if (!reply) return;
  if ('error' in reply) {
    say(`Couldn’t load batches: ${reply.error}`);
    return;
  }
  const offered = offeredBatches(reply.value, root);
  if (offered.length === 0) {
    p.batch.replaceChildren(el('option', { value: '' }, NO_BATCH_LABEL));
    return;
  }
  // Nothing is preselected: the list's first entry, the newest batch, is the one chosen.
  p.batch.replaceChildren(...offered.map((b) => el('option', { value: String(b.id) }, batchLabel(b, formatTimeAbs(b.created_at)))));
}

// A plan answers the mode it was made for: another mode drops it, its headline and its Save
// buttons (a reply still on its way for the old mode is dropped too), then offers that
// mode's batches.
function changeMode() {
  state.repath.start();
  say('');
  hidePlan();
  syncBatchRow();
}

// Hides the plan and its script view; hiding collapses the view and puts it back on .scr.
function hidePlan() {
  const p = build();
  show(p.saveScr, false);
  show(p.saveLsp, false);
  show(p.view, false);
  p.view.open = false;
  show(p.preview, false);
  p.preview.replaceChildren();
  paintScript();
}

async function generateRepath() {
  const p = build();
  const root = folder();
  if (!root) { say('Choose a folder (in the sidebar) and map its references first.'); return; }
  const mode = p.mode.value;
  let batchId = null;
  if (mode === 'batch') {
    batchId = parseBatchId(p.batch.value);
    if (batchId === null) { say('Pick a rename/move batch to repath from.'); return; }
  }
  // A reply to an older "Generate" never replaces the plan asked for last.
  const asking = state.repath.generate(() => invoke('xref_repath_script', {
    path: root, ruleset: currentStandard(), mode, batchId, generatedAt: formatTimeAbs(Date.now() / 1000),
  }));
  say('Planning repaths…');
  hidePlan();
  const reply = await asking;
  if (!reply) return;
  if ('error' in reply) {
    say(`Couldn’t plan the repaths: ${reply.error}`);
    return;
  }
  paintPlan();
}

function paintPlan() {
  const p = build();
  const plan = state.repath.lastRepath;
  say(repathHeadline(plan));
  // One block per drawing: its new paths, then the references left for the user to fix by hand.
  // Drawings of one name in several folders say which folder each is in.
  const hosts = planHosts(plan);
  const named = new Map();
  for (const host of hosts) named.set(host.host_name, (named.get(host.host_name) || 0) + 1);
  const root = folder();
  const blocks = hosts.map((host) => el('div', { className: 'xr-rp-host', role: 'group', aria: { label: host.host_name } },
    el('div', { className: 'xr-rp-host-head' },
      el('span', {}, el('span', { className: 'xr-name', title: host.host_path }, host.host_name),
        ...(named.get(host.host_name) > 1 && host.host_path ? [' ', el('span', { className: 'xr-raw' }, `in ${relFolder(host.host_path, root)}`)] : [])),
      el('span', { className: 'xr-by' }, hostPathCount(host))),
    ...host.entries.map((entry) => el('div', { className: 'xr-rp-entry' },
      el('span', { className: 'xr-rp-old' }, entry.old_path || '(no saved path)'),
      el('span', { className: 'xr-rp-arrow', aria: { hidden: 'true' } }, ' → '),
      el('span', { className: 'xr-rp-new' }, entry.new_path))),
    ...host.unresolved.map((ref) => el('div', { className: 'xr-rp-entry' },
      el('span', { className: 'xr-rp-old' }, ref.raw_path || ref.referenced_name || '(no saved path)'),
      ' ', el('span', { className: 'xr-tag missing' }, UNRESOLVED_TAG)))));
  // Drawings whose references could not be read have none in the plan: the count opens on them,
  // as the reference map's does.
  const unread = Number(plan.hosts_unreadable) || 0;
  if (unread > 0) {
    const { lines, more } = unreadableLines({ unreadable: plan.unreadable, unreadableCount: unread }, root);
    const rows = lines.map((line) => el('li', {}, line));
    if (more > 0) rows.push(el('li', { className: 'xr-unread-more' }, `…and ${more} more`));
    blocks.push(el('details', { className: 'xr-unread xr-rp-unread' },
      el('summary', {}, `${unread} ${unread === 1 ? 'drawing' : 'drawings'} could not be read — none of ${unread === 1 ? 'its' : 'their'} references is in this plan`),
      el('ul', { className: 'xr-unread-list' }, rows)));
  }
  // The headline already counts the DWG hosts skipped and says why; the note does not again.
  const note = noteText(plan.note, { withoutSkippedDwg: (Number(plan.dwg_hosts_skipped) || 0) > 0 });
  if (note) blocks.push(el('p', { className: 'xr-rp-note' }, note));
  p.preview.replaceChildren(...blocks);
  show(p.preview, blocks.length !== 0);
  const any = state.repath.canSave();
  show(p.saveScr, any);
  show(p.saveLsp, any);
  show(p.view, any);
  paintScript();
}

function paintScript() {
  const p = build();
  const dialect = state.repath.xrRpDialect;
  p.scrButton.setAttribute('aria-pressed', String(dialect === 'scr'));
  p.lspButton.setAttribute('aria-pressed', String(dialect === 'lsp'));
  p.scrButton.tabIndex = dialect === 'scr' ? 0 : -1;
  p.lspButton.tabIndex = dialect === 'lsp' ? 0 : -1;
  setText(p.code, state.repath.text());
}

async function copyScript() {
  const p = build();
  const text = state.repath.text();
  if (!text) { say('Generate a repath script first.'); return; }
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    say(`Couldn’t copy automatically — select the ${DIALECTS[state.repath.xrRpDialect].name} text and press Ctrl+C.`);
    const range = document.createRange();
    range.selectNodeContents(p.code);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    p.code.focus();
    return;
  }
  const label = p.copy.textContent === 'Copied ✓' ? 'Copy' : p.copy.textContent;
  setText(p.copy, 'Copied ✓');
  setTimeout(() => { p.copy.textContent = label; }, COPIED_MS);
}

async function saveRepath(dialect) {
  if (!state.repath.canSave()) { say('Generate a repath script first.'); return; }
  if (!hasSaveDialog()) { say('Save dialog unavailable in this build.'); return; }
  // The text of the plan shown when Save was pressed, whatever happens while the dialog is up.
  const script = state.repath.text(dialect);
  const d = DIALECTS[dialect];
  let path;
  try {
    path = await dialog.save({ title: d.title, defaultPath: d.defaultPath, filters: [d.filter] });
  } catch (error) {
    say(`Couldn’t save the repath script: ${error}`);
    return;
  }
  if (typeof path !== 'string' || !path) return;
  try {
    await invoke('save_repath_script', { path, script });
    say(`✓ Saved to ${path}. Open each host drawing in AutoCAD and run it — test on a copy first.`);
  } catch (error) {
    say(`Couldn’t save the repath script: ${error}`);
  }
}

// A new shared folder: a plan made for the old one, its headline and its Save buttons go,
// so no script is saved for a folder other than the one shown.
export function resetRepath() {
  if (!state.repathUi) return;
  state.repath.start();
  say('');
  hidePlan();
}

// Opens the dialog; closing gives the focus back to what had it ("Repair & repath…").
export function openRepath() {
  const p = build();
  p.modal.open();
  syncBatchRow();
}
