// The Audit view's DOM. Its markup is the page's own (index.html, the first paint), so
// build() makes nothing: it takes every node the view paints once, by id, into the object the
// view keeps as `state.ui`, and wires the view's main buttons to `on`'s handlers. Nothing
// else in the view looks a node up. Null when the page lacks the view's markup.
import { $ } from '../../kit/dom.js';
import { emptyFaceIn } from '../../kit/empty_face.js';

const IDS = {
  // The empty face and the results panel.
  empty: 'audit-empty',
  emptyRescan: 'audit-rescan',
  emptyChoose: 'audit-choose',
  results: 'audit-results',
  subtitle: 'audit-subtitle',
  rescan: 'rescan',
  // The fixed bar over the list: counts, Apply, the result line and the bars under it.
  head: 'results-head',
  counts: 'counts',
  actions: 'actions',
  applyNote: 'apply-note',
  apply: 'apply',
  result: 'result',
  resultMsg: 'result-msg',
  resultSub: 'result-sub',
  resultFiles: 'result-files',
  appliedBar: 'applied-bar',
  appliedMsg: 'applied-msg',
  appliedSub: 'applied-sub',
  appliedFiles: 'applied-files',
  appliedUndo: 'applied-undo',
  error: 'apply-error',
  errorMsg: 'apply-error-msg',
  errorDetail: 'apply-error-detail',
  errorRetry: 'apply-error-retry',
  errorDismiss: 'apply-error-dismiss',
  // The notes over whichever face shows a scan's answer: a scan that failed since, the
  // out-of-date strip, the linked folders the scan did not enter.
  notes: 'audit-notes',
  scanFailed: 'audit-scan-failed',
  stale: 'audit-stale',
  staleRescan: 'audit-stale-rescan',
  links: 'audit-links',
  linksText: 'audit-links-text',
  linksList: 'audit-links-list',
  toolbar: 'results-toolbar',
  selectAllWrap: 'select-all-wrap',
  selectAll: 'select-all',
  includeGuessedWrap: 'include-guessed-wrap',
  includeGuessed: 'include-guessed',
  aiFill: 'ai-fill',
  typeFilterWrap: 'type-filter-wrap',
  typeFilter: 'type-filter',
  groupFolder: 'group-folder',
  exportCsv: 'export-csv',
  list: 'list',
  // The setup dialog.
  configOverlay: 'config-overlay',
  configClose: 'config-close',
  configStep1: 'config-step-1',
  configStep2: 'config-step-2',
  path: 'path',
  choose: 'choose',
  openFolder: 'open-folder',
  standardSelect: 'rs-select',
  configBack: 'config-back',
  configNote: 'config-note',
  configError: 'config-error',
  configNext: 'config-next',
  scan: 'scan',
  // The Edit drawer.
  editOverlay: 'edit-overlay',
  editScrim: 'edit-scrim',
  editTitle: 'edit-title',
  editClose: 'edit-close',
  editCurrent: 'edit-current',
  editLabel: 'edit-label',
  editHint: 'edit-hint',
  editInput: 'edit-input',
  editStatus: 'edit-status',
  editOff: 'edit-off',
  editReasonBox: 'edit-reason-box',
  editReason: 'edit-reason',
  editAi: 'edit-ai',
  editRevert: 'edit-revert',
  editPrev: 'edit-prev',
  editNext: 'edit-next',
  editCancel: 'edit-cancel',
  editSave: 'edit-save',
};

// on: { choose, scan, apply, undo, exportCsv }. The setup's own "Scan folder" is the
// setup's to wire: it takes the folder typed there first.
export function build(on) {
  if (!$(IDS.results)) return null;
  const ui = Object.fromEntries(Object.entries(IDS).map(([key, id]) => [key, $(id)]));
  ui.emptyFace = emptyFaceIn(ui.empty);
  ui.emptyActions = ui.empty.querySelector('.empty-actions');
  ui.appliedDisc = ui.appliedBar.querySelector('.applied-disc');
  ui.staleText = ui.stale.querySelector('.stale-text');
  ui.configPanel = ui.configOverlay.querySelector('.modal');
  ui.editPanel = ui.editOverlay.querySelector('.edit-panel');
  ui.emptyChoose.addEventListener('click', () => on.choose());
  for (const button of [ui.emptyRescan, ui.rescan, ui.staleRescan]) button.addEventListener('click', () => on.scan());
  ui.apply.addEventListener('click', () => on.apply());
  ui.appliedUndo.addEventListener('click', () => on.undo());
  ui.exportCsv.addEventListener('click', () => on.exportCsv());
  return ui;
}
