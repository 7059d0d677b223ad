// The standard editor, in the setup modal's second step: the form of one standard (form.js,
// its rows in field_rows.js, the pure logic in logic.js), the actions on the stored standards
// (actions.js), the New menu with Import and Export, and the tester. This file wires them
// and registers the editor's hooks; the rest of the folder is private to it.
import { registerView } from '../../core/registry.js';
import { wireEditor } from './form.js';
import { wireActions, loadStore, switchStandard } from './actions.js';
import { wireNewMenu, loadTemplates } from './new_menu.js';
import { wireTester } from './tester.js';

function wireEditorView() {
  wireEditor();
  wireActions();
  wireNewMenu();
  wireTester();
  // The templates load on their own, so a failure here never keeps the standards from loading.
  loadTemplates().catch((e) => console.error('loading templates:', e));
}

// Loads the stored standards into the model and the editor.
export function loadStandards() { return loadStore(); }

registerView('editor', { start: wireEditorView, switchStandard });
