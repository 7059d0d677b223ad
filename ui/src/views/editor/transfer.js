// Export of a saved standard to a .dvstd file and Import of one into the store.
import { invoke, dialog, hasOpenDialog, hasSaveDialog } from '../../core/bridge.js';
import { rulesetByName } from '../../core/standards.js';
import { appAlert } from '../../frame/app_dialog.js';
import { suggestExportName, exportStamp } from './logic.js';
import { quoted } from '../../kit/format.js';
import { editorShowsSaved, readRuleset } from './form.js';
import { adoptStore, selectedName } from './actions.js';
import { confirmDiscardIfDirty, setRsMsg, rsMsgOk } from './messages.js';
import { state } from './state.js';

// Export writes the saved standard named by the selector. When the editor shows something
// else (unsaved edits, a draft, another standard), the messages say which one is written.
function exportNotice(name) {
  if (editorShowsSaved(name)) return '';
  const editingName = readRuleset().name;
  if (editingName && editingName !== name) return `Exporting the saved ${quoted(name)}, not ${quoted(editingName)} in the editor — Save that first to export it.`;
  return `Exporting the saved ${quoted(name)} — your unsaved edits aren’t included; Save first to export them.`;
}

async function onExport() {
  const name = selectedName();
  if (!name || !rulesetByName(name)) { setRsMsg('Pick a saved standard to export first.', true); return; }
  const saved = rulesetByName(name);
  if (saved.source === 'preset') {
    await appAlert({
      title: 'Can’t export a built-in standard',
      message: `${quoted(name)} is a built-in standard, so it can’t be exported.\n\nTo share it, change its name at the top of the editor and Save — that copy is yours and can be exported.`,
      okLabel: 'Got it',
    });
    return;
  }
  if (!hasSaveDialog()) { setRsMsg('Save dialog unavailable in this build.', true); return; }
  const notice = exportNotice(name);
  if (notice) setRsMsg(notice);
  let path = null;
  try {
    path = await dialog.save({ title: 'Export standard', defaultPath: suggestExportName(name), filters: [{ name: 'Dravolint Standard', extensions: ['dvstd'] }] });
  } catch (error) {
    setRsMsg(`Couldn’t export this standard: ${error}`, true);
    return;
  }
  if (typeof path !== 'string' || path === '') return;
  try {
    await invoke('export_ruleset', { name, path, exportedAt: exportStamp() });
  } catch (error) {
    setRsMsg(`Couldn’t export this standard: ${error}`, true);
    return;
  }
  rsMsgOk(notice ? `✓ Exported ${quoted(name)} (the saved version, without the editor’s unsaved changes)` : `✓ Exported ${quoted(name)}`);
}

async function onImport() {
  if (!hasOpenDialog()) { setRsMsg('File picker unavailable in this build.', true); return; }
  // Import replaces what the editor shows, so unsaved edits are guarded like every other
  // replacement.
  if (!(await confirmDiscardIfDirty())) return;
  let path = null;
  try {
    path = await dialog.open({ multiple: false, directory: false, title: 'Import a standard', filters: [{ name: 'Dravolint Standard', extensions: ['dvstd', 'json'] }] });
  } catch (error) {
    setRsMsg(`Couldn’t import that file: ${error}`, true);
    return;
  }
  if (Array.isArray(path)) path = path[0];
  if (typeof path !== 'string' || path === '') return;
  let answer;
  try {
    answer = await invoke('import_ruleset', { path });
  } catch (error) {
    setRsMsg(`Couldn’t import that file: ${error}`, true);
    return;
  }
  const shown = adoptStore(answer);
  rsMsgOk(`✓ Imported ${quoted(shown ? shown.name : '')}`);
}

export function wireTransfer() {
  state.ui.exportButton.addEventListener('click', () => onExport());
  state.ui.importButton.addEventListener('click', () => onImport());
}
