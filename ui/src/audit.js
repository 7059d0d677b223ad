// The Audit view: the shared folder, the setup modal, the scan with its progress and the
// panel's faces.
import { $, el, setText, show } from './dom.js';
import { invoke, listen, dialog, hasOpenDialog } from './bridge.js';
import { groupDigits, plural, progressText } from './format.js';
import { requestGate } from './requests.js';
import { setStatus } from './status.js';
import { trapTab, restoreFocus } from './focus.js';
import { SEEN_KEY, writeKey } from './storage.js';
import { showView, syncRailContext } from './shell.js';
import { registerView, viewHook, currentView, VIEW_KEYS } from './views.js';
import { readRuleset, standardLabel } from './standard.js';
import { audit, replaceProposals, isSelectableFix } from './audit_state.js';
import { renderList, refreshTypeFilter, updateSelectionUI } from './audit_list.js';
import { hideApplyState } from './audit_apply.js';

const scanGate = requestGate();
let configFocus = null;

export function getActiveFolder() {
  const input = $('path');
  return input ? input.value.trim() : '';
}

export function setActiveFolder(path, run = false) {
  $('path').value = path;
  syncRailContext();
  for (const key of VIEW_KEYS) {
    if (key === 'audit') continue;
    const reset = viewHook(key, 'reset');
    if (reset) reset();
  }
  if (run) runActiveView();
}

export function runActiveView() {
  if (!getActiveFolder()) return;
  const view = currentView();
  if (view === 'audit') { scan(); return; }
  if (view === 'watch' || view === 'history') return;
  const run = viewHook(view, 'run');
  if (run) run();
}

export async function chooseActiveFolder() {
  if (!hasOpenDialog()) { openConfig(1); return; }
  let chosen = null;
  try {
    chosen = await dialog.open({ directory: true, multiple: false, title: 'Choose a CAD folder' });
  } catch (error) {
    setStatus(`Couldn’t open the folder picker: ${error}`);
    return;
  }
  if (typeof chosen === 'string' && chosen !== '') setActiveFolder(chosen, true);
}

function onConfigKey(event) {
  if ($('config-overlay').hidden) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    closeConfig();
  } else if (event.key === 'Tab') {
    trapTab($('config-overlay').querySelector('.modal'), event);
  }
}

export function openConfig(step = 1) {
  if (currentView() !== 'audit') showView('audit');
  const overlay = $('config-overlay');
  if (overlay.hidden) {
    configFocus = document.activeElement;
    overlay.hidden = false;
    document.addEventListener('keydown', onConfigKey);
  }
  gotoConfigStep(step === 2 ? 2 : 1);
}

export function closeConfig() {
  const overlay = $('config-overlay');
  if (overlay.hidden) return;
  overlay.hidden = true;
  document.removeEventListener('keydown', onConfigKey);
  restoreFocus(configFocus);
}

export function gotoConfigStep(step) {
  const two = step === 2;
  show($('config-step-1'), !two);
  show($('config-step-2'), two);
  show($('config-next'), !two);
  show($('config-back'), two);
  show($('scan'), two);
  setText($('config-note'), two
    ? 'Filename-only · every batch is reversible from History.'
    : 'Names only · you’ll preview every change before anything is renamed.');
  (two ? $('rs-select') : $('path'))?.focus();
}

export function setAuditState(title, text, success = false) {
  show($('audit-results'), false);
  show($('audit-empty'), true);
  $('audit-empty').classList.toggle('is-success', success);
  setText($('audit-empty-title'), title);
  setText($('audit-empty-sub'), success ? `✓ ${text}` : text);
}

export function showAuditResults() {
  show($('audit-empty'), false);
  show($('audit-results'), true);
}

function countItem(n, words, dotClass) {
  return el('span', { className: 'count' }, el('span', { className: `dot ${dotClass}`, aria: { hidden: 'true' } }),
    el('b', {}, groupDigits(n)), ` ${words}`);
}

export function refreshCounts() {
  let fixes = 0;
  let blocked = 0;
  let reviews = 0;
  for (const p of audit.proposals) {
    if (p.status === 'fix') { if (p.blocked) blocked += 1; else fixes += 1; } else if (p.status === 'review') reviews += 1;
  }
  const items = [];
  if (fixes > 0) items.push(countItem(fixes, 'to fix', 'dot-proposed'));
  if (blocked > 0) items.push(countItem(blocked, 'blocked', 'dot-bad'));
  if (reviews > 0) items.push(countItem(reviews, 'need review', 'dot-bad'));
  if (audit.compliant > 0) items.push(countItem(audit.compliant, 'compliant', 'dot-good'));
  $('counts').replaceChildren(...items);
  const confirmOpen = !$('confirm').hidden;
  show($('select-all-wrap'), fixes > 0);
  show($('actions'), fixes > 0 && !confirmOpen);
  setText($('apply-note'), reviews > 0
    ? 'Applies the “to fix” files; rename “need review” by hand. Nothing changes until you confirm.'
    : 'Nothing changes until you confirm.');
}

function unreadableNote(n) {
  return n > 0 ? ` · ⚠ ${n} ${plural(n, 'folder', 'folders')} unreadable (skipped)` : '';
}

function paintScanResult(result) {
  const r = result || {};
  replaceProposals(Array.isArray(r.proposals) ? r.proposals : []);
  audit.root = typeof r.root === 'string' ? r.root : '';
  audit.compliant = Number(r.compliant) || 0;
  audit.selected = new Set();
  const total = Number(r.total) || 0;
  const unreadable = Number(r.unreadable) || 0;
  const note = unreadableNote(unreadable);
  closeConfig();
  hideApplyState();
  const label = standardLabel();

  if (total === 0) {
    setStatus(`No files found in that folder.${note}`);
    setAuditState('No files found', unreadable > 0
      ? `No readable files here, but ${unreadable} ${plural(unreadable, 'subfolder was', 'subfolders were')} unreadable (e.g. access-denied) and skipped — the folder may not be empty.`
      : 'That folder has no files to audit. Choose another folder, or check the path.');
    return;
  }
  if (audit.proposals.length === 0) {
    setStatus(`✓ All ${groupDigits(total)} files already match “${label}”.${note}`);
    const tail = unreadable > 0 ? ` (${unreadable} ${plural(unreadable, 'folder was', 'folders were')} unreadable and skipped.)` : '';
    setAuditState(`All ${groupDigits(total)} ${plural(total, 'file', 'files')} match the standard`,
      `Every name already matches “${label}”, so nothing needs renaming. Choose another folder from the Folder row in the sidebar, or change the standard with its “Edit” link.${tail}`, true);
    return;
  }
  setStatus(`Scanned ${groupDigits(total)} ${plural(total, 'file', 'files')} · ${groupDigits(audit.compliant)} already compliant.${note}`);
  showAuditResults();
  setText($('audit-subtitle'), `${groupDigits(total)} ${plural(total, 'file', 'files')} · ${label}`);
  show($('results-head'), true);
  show($('results-toolbar'), true);
  for (const p of audit.proposals) if (isSelectableFix(p)) audit.selected.add(p.path);
  audit.typeFilter = 'all';
  refreshCounts();
  refreshTypeFilter();
  renderList();
  updateSelectionUI();
}

export async function scan() {
  const folder = getActiveFolder();
  if (!folder) { setStatus('Enter or choose a folder first.'); return; }
  const ticket = scanGate.next();
  const rescan = $('rescan');
  rescan.disabled = true;
  setStatus('Scanning…');
  writeKey(SEEN_KEY, '1');
  const welcome = $('onboard-overlay');
  if (welcome && !welcome.hidden) welcome.hidden = true;
  hideApplyState();
  show($('results-head'), false);
  show($('results-toolbar'), false);
  $('list').replaceChildren();
  setAuditState('Scanning…', 'Reading file names in that folder — metadata only; Dravolint never opens your drawings.');
  const stopProgress = await listen('scan:progress', (event) => {
    if (scanGate.isCurrent(ticket)) setStatus(progressText(event && event.payload));
  }).catch(() => () => {});
  try {
    const result = await invoke('scan_folder', { path: folder, ruleset: readRuleset() });
    if (!scanGate.isCurrent(ticket)) return;
    paintScanResult(result);
  } catch (error) {
    if (!scanGate.isCurrent(ticket)) return;
    setStatus('Couldn’t scan that folder.');
    setAuditState('Couldn’t scan that folder', error);
  } finally {
    try { stopProgress(); } catch { /* the listener is gone already */ }
    if (scanGate.isCurrent(ticket)) rescan.disabled = false;
  }
}

async function chooseInSetup() {
  if (!hasOpenDialog()) {
    setStatus('Native picker unavailable — type or paste a folder path instead.');
    return;
  }
  let chosen = null;
  try {
    chosen = await dialog.open({ directory: true, multiple: false, title: 'Choose a CAD folder to audit' });
  } catch (error) {
    setStatus(`Couldn’t open the folder picker: ${error}`);
    return;
  }
  if (typeof chosen === 'string' && chosen !== '') {
    setActiveFolder(chosen, false);
    gotoConfigStep(2);
  }
}

async function openFolder() {
  const folder = getActiveFolder();
  if (!folder) { setStatus('Enter or choose a folder first.'); return; }
  try {
    await invoke('open_path', { path: folder });
  } catch (error) {
    setStatus(`Couldn’t open that folder: ${error}`);
  }
}

export function wireAudit() {
  $('audit-choose').addEventListener('click', () => chooseActiveFolder());
  $('rescan').addEventListener('click', () => scan());
  $('config-close').addEventListener('click', () => closeConfig());
  $('config-overlay').addEventListener('click', (event) => {
    if (event.target === $('config-overlay')) closeConfig();
  });
  $('config-next').addEventListener('click', () => gotoConfigStep(2));
  $('config-back').addEventListener('click', () => gotoConfigStep(1));
  $('scan').addEventListener('click', () => scan());
  $('choose').addEventListener('click', () => chooseInSetup());
  $('open-folder').addEventListener('click', () => openFolder());
  const input = $('path');
  input.addEventListener('input', () => syncRailContext());
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      gotoConfigStep(2);
    }
  });
}

registerView('audit', { run: () => scan() });
