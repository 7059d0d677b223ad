// The standard editor as the rest of the page sees it: one wiring call for the form, the New
// menu and the tester, and the operations other views use.
import { wireEditor } from '../views/editor.js';
import { wireNewMenu, loadTemplates } from './new_menu.js';
import { wireTester } from './tester.js';

export {
  getStore, rulesetByName, selectedStandardName, readRuleset, standardLabel, loadStore,
  onRailStandardChange, renderEditor, confirmDiscardIfDirty, setRsMsg, rsMsgOk, fillSelect,
  sampleTokenOf as sampleToken,
} from '../views/editor.js';
export { srAnnounce } from './announce.js';

export function wireStandardEditor() {
  wireEditor();
  wireNewMenu();
  wireTester();
  // The templates load on their own, so a failure here never keeps the standards from loading.
  loadTemplates().catch((e) => console.error('loading templates:', e));
}
