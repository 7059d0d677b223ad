// The standard editor, in the setup modal's second step: the form of one standard, the
// actions on the stored standards, the New menu with Import and Export, the AI drafts and the
// tester. This file wires them and registers the editor's hooks; the rest of the folder is
// private to it. The form is drawn from state.js's one object and never read back.
import { registerView } from '../../core/registry.js';
import { build } from './build.js';
import { state, subscribe } from './state.js';
import { wireForm, handToModel } from './form.js';
import { wireDropZone } from './row_order.js';
import { paintExample } from './example.js';
import { wireTabs } from './tabs.js';
import { wireActions, loadStore, switchStandard } from './actions.js';
import { wireNewMenu, closeNewMenu, loadTemplates } from './new_menu.js';
import { wireTransfer } from './transfer.js';
import { wireAiPanels } from './ai_panels.js';
import { wireTester, redoTest } from './tester.js';
import { setDirty } from './messages.js';

function start() {
  state.ui = build();
  wireTabs();
  wireForm();
  wireDropZone(state.ui.fields, () => state.form.fields);
  wireDropZone(state.ui.transforms, () => state.form.transforms);
  wireActions();
  wireNewMenu();
  wireTransfer();
  wireAiPanels();
  wireTester();
  setDirty(false);
  // Whatever the form holds is the standard in use; its example follows every change.
  subscribe('changed', handToModel);
  subscribe('changed', paintExample);
  subscribe('changed', redoTest);
  subscribe('painted', closeNewMenu);
  // The templates load on their own, so a failure here never keeps the standards from loading.
  loadTemplates().catch((e) => console.error('loading templates:', e));
}

// Loads the stored standards into the model and paints the active one (else the first).
function refresh() { return loadStore(); }

registerView('editor', { start, refresh, switchStandard });
