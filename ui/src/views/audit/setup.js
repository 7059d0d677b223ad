// The Audit view's setup and scan: the setup modal (the folder, then the standard), the scan
// with its progress, and painting the scan's answer.
import { setText, show } from '../../kit/dom.js';
import { invoke, invokeInParts, listen, hasOpenDialog } from '../../core/bridge.js';
import { folder, setFolder, onFolderChange } from '../../core/folder.js';
import { current, standardLabel, inUseLabel } from '../../core/standards.js';
import { currentView } from '../../core/registry.js';
import { groupDigits, plural, progressText, quoted } from '../../kit/format.js';
import { setStatus } from '../../kit/status.js';
import { createModal } from '../../kit/modal.js';
import { showView, pickFolder } from '../../frame/shell.js';
import { putAwayOnboard } from '../../frame/welcome.js';
import { state, replaceProposals, selectAllFixes } from './state.js';
import { setAuditState, showAuditResults, showAnswerAgain, refreshCounts } from './faces.js';
import { renderList, deferTypeFilter, updateSelectionUI, focusListStop } from './list.js';
import { focusLost } from '../../kit/focus.js';
import { hideApplyState } from './apply.js';
import { folderName, paintStrip } from './stale.js';
import { markHeld, markTakenNames, markClashes, ignoredNote, allIgnoredWhy } from './logic.js';


export function openConfig(step = 1) {
  if (currentView() !== 'audit') showView('audit');
  // The box starts from the folder in use: a path typed and then left with Escape or the
  // close button was never chosen.
  if (state.ui.path.value.trim() !== folder()) state.ui.path.value = folder();
  state.config.open(null);
  gotoConfigStep(step === 2 ? 2 : 1);
}

export function closeConfig() {
  state.config.close();
}

// A failure of the button just pressed in the setup shows beside the buttons, in the dialog
// itself: the status line of step 1 and the page behind are out of sight.
function showSetupError(text) {
  const ui = state.ui;
  setText(ui.configError, text || '');
  show(ui.configError, Boolean(text));
  show(ui.configNote, !text);
}

export function gotoConfigStep(step) {
  showSetupError('');
  const ui = state.ui;
  const two = step === 2;
  show(ui.configStep1, !two);
  show(ui.configStep2, two);
  show(ui.configNext, !two);
  show(ui.configBack, two);
  show(ui.scan, two);
  setText(ui.configNote, two
    ? 'Filename-only · every batch is reversible from History.'
    : 'Names only · you’ll preview every change before anything is renamed.');
  (two ? ui.standardSelect : ui.path)?.focus();
}

function unreadableNote(n) {
  return n > 0 ? ` · ⚠ ${groupDigits(n)} ${plural(n, 'folder', 'folders')} unreadable (skipped)` : '';
}

function linkedNote(n) {
  return n > 0 ? ` · ${groupDigits(n)} linked ${plural(n, 'folder', 'folders')} not entered` : '';
}

// The moments the page takes a scan's answer in, for the page's measures (the scale flow
// prints the time between them): the answer read, the marks made, the counts drawn, the list
// drawn and the selection shown, for the first paint of the answer; then, for an answer that
// came in parts, the whole list painted. Each names the latest answer only.
function mark(name) {
  performance.clearMarks(name);
  performance.mark(name);
}

// `intake` while `result` holds only the first part of its proposals (takeScanResult): the
// list shows them, and whatever needs the whole list waits.
function paintScanResult(result, path, intake = null) {
  const first = !state.intake || intake !== null;
  const stamp = first ? mark : () => {};
  stamp('audit-scan-reply');
  const r = result || {};
  replaceProposals(Array.isArray(r.proposals) ? r.proposals : []);
  state.intake = intake;
  state.takingIn = intake !== null;
  // A name taken by a file further down, or wanted by two, is told by the whole list: a part
  // is only marked with what the core said of each file itself.
  if (!state.takingIn) markTakenNames(state.proposals);
  markHeld(state.proposals);
  if (!state.takingIn) markClashes(state.proposals);
  stamp('audit-marks');
  state.root = typeof r.root === 'string' ? r.root : '';
  state.scanned = path;
  state.linked = Array.isArray(r.linked_folders) ? r.linked_folders.filter((p) => typeof p === 'string') : [];
  state.scanFailed = '';
  state.compliant = Number(r.compliant) || 0;
  const total = Number(r.total) || 0;
  const unreadable = Number(r.unreadable) || 0;
  // What the standard's ignore rules (and CAD's lock and autosave files) kept out of the
  // count is said, so a count smaller than the folder's is never a mystery.
  const ignored = Number(r.ignored) || 0;
  const ignoredFolders = Number(r.ignored_folders) || 0;
  const note = `${unreadableNote(unreadable)}${ignoredNote(ignored, ignoredFolders)}${linkedNote(state.linked.length)}`;
  closeConfig();
  hideApplyState();
  const label = standardLabel();

  if (total === 0) {
    setStatus(`No files found in that folder.${note}`);
    setAuditState('No files found', unreadable > 0
      ? `No readable files here, but ${groupDigits(unreadable)} ${plural(unreadable, 'subfolder was', 'subfolders were')} unreadable (e.g. access-denied) and skipped — the folder may not be empty.`
      : ignored > 0 || ignoredFolders > 0
        ? allIgnoredWhy(ignored, ignoredFolders)
        : 'That folder has no files to audit. Choose another folder, or check the path.', false, { owned: true });
    return;
  }
  if (state.proposals.length === 0) {
    setStatus(`✓ All ${groupDigits(total)} files already match “${label}”.${note}`);
    const tail = unreadable > 0 ? ` (${groupDigits(unreadable)} ${plural(unreadable, 'folder was', 'folders were')} unreadable and skipped.)` : '';
    setAuditState(`All ${groupDigits(total)} ${plural(total, 'file', 'files')} match the standard`,
      `Every name already matches “${label}”, so nothing needs renaming. Choose another folder from the Folder row in the sidebar, or change the standard with its “Edit” link.${tail}`, true, { owned: true });
    return;
  }
  setStatus(state.takingIn
    ? intakeText(total, intake)
    : `Scanned ${groupDigits(total)} ${plural(total, 'file', 'files')} · ${groupDigits(state.compliant)} already compliant.${note}`);
  showAuditResults();
  // The head names the folder the list belongs to: the rail may name another one later.
  const left = ignored > 0 ? ` · ${groupDigits(ignored)} ignored` : '';
  setText(state.ui.subtitle, `${folderName(state.root || path)} · ${groupDigits(total)} ${plural(total, 'file', 'files')}${left} · ${inUseLabel()}`);
  state.ui.subtitle.title = state.root || path;
  show(state.ui.head, true);
  show(state.ui.toolbar, true);
  state.includeGuessed = false;
  // The ticks are given once, to the whole list: a part's would stay on files the whole list
  // finds wanted twice.
  if (!state.takingIn) selectAllFixes(state.proposals, true);
  state.typeFilter = 'all';
  refreshCounts();
  deferTypeFilter();
  stamp('audit-counts');
  renderList();
  stamp('audit-list');
  updateSelectionUI();
  stamp('audit-done');
  if (!first) mark('audit-all-in');
  // A scan started from a dialog or a shortcut leaves the focus nowhere: the list is the work.
  if (focusLost()) focusListStop();
}

function intakeText(total, intake) {
  const share = Math.floor((100 * intake.done) / intake.parts);
  return `Taking in the scan of ${groupDigits(total)} ${plural(total, 'file', 'files')}… ${share}%`;
}

// How long the page takes parts in before it lets the engine run anything else (a frame, a
// click), and the longest it waits for the frame that shows the first part. On a busy machine
// WebKitGTK's next frame can be seconds away, and any part taken in before it only delays it;
// a window hidden in the tray draws no frame at all, and is not waited for.
const INTAKE_SLICE_MS = 12;
const FIRST_FRAME_WAIT_MS = 10000;

// Settles once the frame that shows what is drawn now has been painted, or as soon as the
// page is not shown.
function afterFrame() {
  return new Promise((resolve) => {
    if (document.hidden) { resolve(); return; }
    const done = () => {
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', hidden);
      resolve();
    };
    const hidden = () => { if (document.hidden) done(); };
    const timer = setTimeout(done, FIRST_FRAME_WAIT_MS);
    document.addEventListener('visibilitychange', hidden);
    requestAnimationFrame(() => setTimeout(done, 0));
  });
}

function nextTask() {
  return new Promise((resolve) => { setTimeout(resolve, 0); });
}

// A scan's answer, as the bridge hands it: whole, or in parts. A large answer's first part
// (its counts, and the first few hundred proposals) is painted at once, so the first screen
// of a 100,000-file scan does not wait for every name to be read; once that frame is painted
// the other parts are taken in, in slices that leave the engine its frames, and then the whole
// answer is painted as if it had come at once. False when a newer scan took over first.
async function takeScanResult(reply, path) {
  if (reply.parts <= 1) {
    paintScanResult(reply.result, path);
    return true;
  }
  const r = reply.result || {};
  const all = Array.isArray(r.proposals) ? [...r.proposals] : [];
  const intake = { done: 1, parts: reply.parts };
  paintScanResult(r, path, intake);
  const total = Number(r.total) || 0;
  await afterFrame();
  let since = performance.now();
  for (;;) {
    if (state.intake !== intake) return false;
    const more = await reply.next();
    if (state.intake !== intake) return false;
    if (!Array.isArray(more)) break;
    for (const p of more) all.push(p);
    intake.done += 1;
    if (performance.now() - since > INTAKE_SLICE_MS) {
      setStatus(intakeText(total, intake));
      await nextTask();
      since = performance.now();
    }
  }
  paintScanResult({ ...r, proposals: all }, path);
  return true;
}

export async function scan() {
  const path = folder();
  if (state.config.isOpen()) showSetupError('');
  if (!path) {
    setStatus('Enter or choose a folder first.');
    if (state.config.isOpen()) showSetupError('Enter or choose a folder first.');
    return;
  }
  const ui = state.ui;
  ui.rescan.disabled = true;
  setStatus('Scanning…');
  putAwayOnboard();
  // The answer on screen stays (hidden, with its strip and its applied bar) until a scan
  // answers: a scan that fails shows it again, with the failure over it. A confirmation
  // open on it is over.
  state.flow.cancel();
  const before = answerBefore();
  // A list still being taken in is dropped: the new scan's answer replaces it.
  if (state.takingIn) {
    state.intake = null;
    state.takingIn = false;
    replaceProposals([]);
  }
  setAuditState('Scanning…', 'Reading file names in that folder — metadata only; Dravolint never opens your drawings.', false, { busy: true });
  // Only the newest scan paints, its progress included; a stale one leaves Rescan to it.
  const reply = await state.scanGate.ask(async (fresh) => {
    const stopProgress = await listen('scan:progress', (event) => {
      if (fresh()) setStatus(progressText(event && event.payload));
    }).catch(() => () => {});
    try {
      return await invokeInParts('scan_folder', { path, ruleset: current() }, 'proposals');
    } finally {
      try { stopProgress(); } catch { /* the listener is gone already */ }
    }
  });
  if (!reply) return;
  let newest = true;
  try {
    if ('error' in reply) throw reply.error;
    newest = await takeScanResult(reply.value, path);
  } catch (error) {
    // A part that never came: the part on screen is no answer, and the answer it replaced is
    // gone with it, so there is none to show again: the failure takes the panel.
    const dropped = state.takingIn;
    if (dropped) {
      state.intake = null;
      state.takingIn = false;
      state.kept = null;
      replaceProposals([]);
    }
    setStatus('Couldn’t scan that folder.');
    if (before && !dropped) {
      state.scanFailed = `Couldn’t scan ${quoted(folderName(path))}: ${error}`;
      showAnswerAgain(before.face, before.card, before.owned);
    } else {
      setAuditState('Couldn’t scan that folder', error);
    }
    if (state.config.isOpen()) showSetupError(`Couldn’t scan that folder: ${error}`);
  } finally {
    // A newer scan, which took over while this answer was taken in, enables Rescan itself.
    if (newest) ui.rescan.disabled = false;
  }
}

// The answer on screen as a scan starts (the list, or a card that is a scan's answer), to
// show again should the scan fail; null when the panel shows none. A scan started while
// another runs finds the busy card and takes the answer the first one kept.
function answerBefore() {
  // A list still being taken in is no answer to go back to.
  if (state.takingIn) {
    state.kept = null;
  } else if (state.face === 'results' || state.owned) {
    state.kept = { face: state.face, card: state.card, owned: state.owned };
  } else if (!state.card?.busy) {
    state.kept = null;
  }
  return state.kept;
}

// "Scan folder" in the setup scans the folder typed there: only a scan that starts makes a
// typed path the folder every view works on.
function scanFromSetup() {
  const typed = state.ui.path.value.trim();
  if (typed === '') {
    setStatus('Enter or choose a folder first.');
    showSetupError('Enter or choose a folder first.');
    return undefined;
  }
  setFolder(typed);
  return scan();
}

// A linked folder the scan did not enter, chosen from the note: it is audited as a folder
// of its own.
function auditLinked(event) {
  const button = event.target instanceof Element ? event.target.closest('button[data-path]') : null;
  if (!button) return;
  setFolder(button.dataset.path);
  scan();
}

async function chooseInSetup() {
  if (!hasOpenDialog()) {
    setStatus('Native picker unavailable — type or paste a folder path instead.');
    showSetupError('Native picker unavailable — type or paste a folder path instead.');
    return;
  }
  const chosen = await pickFolder('Choose a CAD folder to audit');
  if (chosen !== null) {
    // Chosen in the setup, the folder is used once "Scan folder" starts its scan.
    state.ui.path.value = chosen;
    gotoConfigStep(2);
  }
}

async function openFolder() {
  const path = state.ui.path.value.trim();
  showSetupError('');
  if (!path) {
    setStatus('Enter or choose a folder first.');
    showSetupError('Enter or choose a folder first.');
    return;
  }
  try {
    await invoke('open_path', { path });
  } catch (error) {
    setStatus(`Couldn’t open that folder: ${error}`);
    showSetupError(`Couldn’t open that folder: ${error}`);
  }
}

export function wireSetup() {
  const ui = state.ui;
  state.config = createModal(ui.configOverlay, { panel: ui.configPanel });
  ui.configClose.addEventListener('click', () => closeConfig());
  ui.configNext.addEventListener('click', () => gotoConfigStep(2));
  ui.configBack.addEventListener('click', () => gotoConfigStep(1));
  ui.choose.addEventListener('click', () => chooseInSetup());
  ui.openFolder.addEventListener('click', () => openFolder());
  ui.scan.addEventListener('click', () => scanFromSetup());
  ui.linksList.addEventListener('click', auditLinked);
  // A new folder: a failure said of the one before is no longer news.
  onFolderChange((path, { same } = {}) => {
    if (same || state.scanFailed === '') return;
    state.scanFailed = '';
    paintStrip();
  });
  // The box holds a folder to scan, trimmed when the scan takes it: blanks typed or pasted
  // around a path are never part of it. A folder chosen elsewhere is shown in it.
  const input = ui.path;
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      gotoConfigStep(2);
    }
  });
  onFolderChange((path) => { if (input.value.trim() !== path) input.value = path; });
}
