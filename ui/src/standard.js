// The stored standards and the one the page audits with: the standard editor in the setup
// modal's second step (editor/ and views/editor.js) holds both.
export {
  getStore, rulesetByName, selectedStandardName, readRuleset, standardLabel, loadStore,
  onRailStandardChange, renderEditor, confirmDiscardIfDirty, setRsMsg, rsMsgOk, fillSelect,
  sampleToken, srAnnounce, wireStandardEditor as wireStandardSelect,
} from './editor/index.js';
