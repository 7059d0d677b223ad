// The compliance report: the whole journal written as an HTML record, then opened.
import { invoke, dialog, hasSaveDialog } from '../../core/bridge.js';
import { activeName } from '../../core/standards.js';
import { show } from '../../kit/dom.js';
import { setMessage } from '../../kit/message.js';
import { reportWrittenText } from './logic.js';
import { state } from './state.js';

function reportMessage(text, error = false) {
  setMessage(state.ui.reportMsg, text, { error, hideEmpty: true });
}

export function toggleReport() {
  const ui = state.ui;
  const open = ui.reportPanel.hidden;
  show(ui.reportPanel, open);
  ui.reportToggle.setAttribute('aria-expanded', open ? 'true' : 'false');
  if (open) ui.firm.focus();
}

export async function saveReport() {
  const ui = state.ui;
  if (!hasSaveDialog()) {
    reportMessage('Save dialog unavailable in this build.', true);
    return;
  }
  let path = null;
  try {
    path = await dialog.save({ title: 'Export compliance report', defaultPath: 'dravolint-compliance-report.html', filters: [{ name: 'HTML', extensions: ['html'] }] });
  } catch (error) {
    reportMessage(`Couldn’t export the report: ${error}`, true);
    return;
  }
  if (typeof path !== 'string' || path === '') return;
  ui.reportSave.disabled = true;
  reportMessage('Generating…');
  try {
    const written = Number(await invoke('export_compliance_report', {
      path,
      firm: ui.firm.value.trim(),
      project: ui.project.value.trim(),
      standard: String(activeName() || ''),
    })) || 0;
    reportMessage(reportWrittenText(written));
    try { await invoke('open_path', { path }); } catch { /* the file is written; opening is a courtesy */ }
  } catch (error) {
    reportMessage(`Couldn’t export the report: ${error}`, true);
  } finally {
    ui.reportSave.disabled = false;
  }
}
