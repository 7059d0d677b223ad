// The New menu's AI methods: "Plain English" drafts one standard from a description, "A memo"
// drafts every standard a firm's memo defines. The core reads and checks each draft; here a
// draft only lands in the editor as unsaved work, and nothing is stored until Save.
import { el, show } from '../../kit/dom.js';
import { setMessage } from '../../kit/message.js';
import { invoke } from '../../core/bridge.js';
import { renderEditor } from './form.js';
import { confirmDiscardIfDirty, setRsMsg } from './messages.js';
import { deepCopy, memoSummary, memoNoteLines, draftCountText } from './logic.js';
import { state } from './state.js';

export { memoSummary, memoNoteLines, draftCountText };

function setLine(node, text, isError = false) {
  setMessage(node, text || '', { error: isError });
}

async function aiDraftRuleset() {
  const { aiInput: input, aiMsg: msg, aiDraft: button } = state.ui;
  const instruction = input.value.trim();
  if (!instruction) {
    setLine(msg, 'Describe the naming standard you want first.', true);
    input.focus();
    return;
  }
  if (!(await confirmDiscardIfDirty())) return;
  button.disabled = true;
  setLine(msg, 'Drafting with AI…');
  try {
    const ruleset = await invoke('ai_suggest_ruleset', { instruction });
    renderEditor(ruleset);
    setRsMsg('Drafted by AI — review the fields, then Save. Nothing is renamed until you scan and approve.');
    setLine(msg, 'Drafted — review & edit the fields below, then Save.');
  } catch (error) {
    setLine(msg, String(error), true);
  } finally {
    button.disabled = false;
  }
}

async function loadDraft(ruleset) {
  if (!(await confirmDiscardIfDirty())) return;
  renderEditor(deepCopy(ruleset));
  setRsMsg('Loaded an AI draft — review the fields, then Save. Nothing is renamed until you scan and approve.');
}

function paintMemoResults(result) {
  const ui = state.ui;
  const lines = memoNoteLines(result);
  ui.memoNotes.replaceChildren(...lines.map((line) => el('li', { className: line.problem ? 'is-problem' : '' }, line.text)));
  show(ui.memoNotes, lines.length > 0);
  const rulesets = Array.isArray(result && result.rulesets) ? result.rulesets : [];
  ui.memoList.replaceChildren(...rulesets.map((ruleset) => el('li', { className: 'sf-memo-row' },
    el('span', { className: 'sf-memo-name' }, ruleset && ruleset.name ? String(ruleset.name) : 'Untitled standard'),
    el('span', { className: 'sf-memo-summary' }, memoSummary(ruleset)),
    el('button', { type: 'button', className: 'btn ghost small', on: { click: () => loadDraft(ruleset) } }, 'Review & load'))));
  show(ui.memoResults, true);
}

async function aiDraftFromMemo() {
  const { memoInput: input, memoMsg: msg, memoDraft: button, memoResults } = state.ui;
  const memo = input.value.trim();
  if (!memo) {
    setLine(msg, 'Paste your firm\'s naming-standard memo first.', true);
    input.focus();
    return;
  }
  button.disabled = true;
  setLine(msg, 'Reading the memo with AI…');
  show(memoResults, false);
  try {
    const result = await invoke('ai_suggest_rulesets_from_memo', { memo });
    paintMemoResults(result);
    setLine(msg, draftCountText(Array.isArray(result && result.rulesets) ? result.rulesets.length : 0));
  } catch (error) {
    setLine(msg, String(error), true);
  } finally {
    button.disabled = false;
  }
}

export function wireAiPanels() {
  const ui = state.ui;
  ui.aiInput.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') { event.preventDefault(); aiDraftRuleset(); }
  });
  ui.aiDraft.addEventListener('click', () => aiDraftRuleset());
  ui.memoDraft.addEventListener('click', () => aiDraftFromMemo());
}
