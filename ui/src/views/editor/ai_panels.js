// The New menu's AI methods: "Plain English" drafts one standard from a description, "A memo"
// drafts every standard a firm's memo defines. The core reads and checks each draft; here a
// draft only lands in the editor as unsaved work, and nothing is stored until Save.
import { $, el, setText, show } from '../../kit/dom.js';
import { setMessage } from '../../kit/message.js';
import { countText } from '../../kit/format.js';
import { invoke } from '../../core/bridge.js';
import { renderEditor } from './form.js';
import { confirmDiscardIfDirty, setRsMsg } from './messages.js';
import { deepCopy } from './logic.js';

function setLine(node, text, isError = false) {
  setMessage(node, text || '', { error: isError });
}

function head(title, hint) {
  return el('div', { className: 'sf-panel-head' }, el('b', {}, title), ' ', el('span', { className: 'rs-hint' }, hint));
}

// "Drawing-Sheet-Rev": the field names joined by the standard's separator.
export function memoSummary(ruleset) {
  const fields = Array.isArray(ruleset && ruleset.fields) ? ruleset.fields : [];
  if (fields.length === 0) return '(no fields)';
  const separator = ruleset.separator ? String(ruleset.separator) : '-';
  return fields.map((f) => {
    if (f && f.name) return String(f.name);
    const type = f && f.kind && f.kind.type;
    return type ? String(type) : 'field';
  }).join(separator);
}

export function memoNoteLines(result) {
  const notes = Array.isArray(result && result.notes) ? result.notes.map(String) : [];
  const skipped = Array.isArray(result && result.skipped) ? result.skipped : [];
  return [
    ...notes.map((text) => ({ text, problem: false })),
    ...skipped.map((s) => ({ text: `Couldn't use "${String(s.name)}": ${String(s.reason)}`, problem: true })),
  ];
}

export function draftCountText(n) {
  return `Drafted ${countText(n, 'standard', 'standards')} — review the assumptions, then load one to edit & save.`;
}

async function aiDraftRuleset() {
  const input = $('sf-ai-input');
  const msg = $('sf-ai-msg');
  const button = $('sf-ai-draft');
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
  const lines = memoNoteLines(result);
  const notes = $('sf-memo-notes');
  notes.replaceChildren(...lines.map((line) => el('li', { className: line.problem ? 'is-problem' : '' }, line.text)));
  show(notes, lines.length > 0);
  const rulesets = Array.isArray(result && result.rulesets) ? result.rulesets : [];
  $('sf-memo-list').replaceChildren(...rulesets.map((ruleset) => el('li', { className: 'sf-memo-row' },
    el('span', { className: 'sf-memo-name' }, ruleset && ruleset.name ? String(ruleset.name) : 'Untitled standard'),
    el('span', { className: 'sf-memo-summary' }, memoSummary(ruleset)),
    el('button', { type: 'button', className: 'btn ghost small', on: { click: () => loadDraft(ruleset) } }, 'Review & load'))));
  show($('sf-memo-results'), true);
}

async function aiDraftFromMemo() {
  const input = $('sf-memo-input');
  const msg = $('sf-memo-msg');
  const button = $('sf-memo-draft');
  const memo = input.value.trim();
  if (!memo) {
    setLine(msg, 'Paste your firm\'s naming-standard memo first.', true);
    input.focus();
    return;
  }
  button.disabled = true;
  setLine(msg, 'Reading the memo with AI…');
  show($('sf-memo-results'), false);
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

// Fills the two empty method panels of the New menu and wires them.
export function buildAiPanels() {
  const input = el('input', { type: 'text', id: 'sf-ai-input', aria: { label: 'Describe your standard in plain English' },
    placeholder: 'e.g. ProjectCode-Discipline-3-digit sheet number-RevA, dwg & pdf only, dashes' });
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') { event.preventDefault(); aiDraftRuleset(); }
  });
  $('sf-panel-ai').replaceChildren(
    head('Describe your standard in plain English', 'review & edit the drafted fields before saving'),
    el('p', { className: 'sf-note' }, el('b', {}, 'Needs a capable AI model.'),
      ' A frontier model (Claude or GPT-4-class) drafts these reliably; small local models often miss fields. No strong model connected? Ask any chatbot for a dozen correctly-named example files and paste them into ',
      el('i', {}, 'Example names'), ' instead — that path is offline and needs no AI.'),
    input,
    el('div', { className: 'sf-row' },
      el('button', { type: 'button', className: 'btn ghost small', id: 'sf-ai-draft', on: { click: () => aiDraftRuleset() } }, 'Draft'),
      el('span', { className: 'sf-msg', id: 'sf-ai-msg', role: 'status' })),
    el('a', { href: '#', className: 'help-link', dataset: { link: 'writingStandard' } }, 'How to write a description Dravolint can read →'));

  const memo = el('textarea', { id: 'sf-memo-input', aria: { label: 'Paste your firm\'s naming standard' },
    placeholder: 'Paste the naming-convention section of your standard, including any discipline / document-type code tables…' });
  memo.rows = 5;
  $('sf-panel-memo').replaceChildren(
    head('Paste your firm\'s naming standard', 'review each drafted standard before saving'),
    el('p', { className: 'sf-note' }, el('b', {}, 'Needs a capable AI model.'),
      ' Reading a whole memo is demanding — use a frontier model (Claude or GPT-4-class); small local models often miss whole conventions or fields. Every drafted standard is yours to review before saving.'),
    memo,
    el('div', { className: 'sf-row' },
      el('button', { type: 'button', className: 'btn ghost small', id: 'sf-memo-draft', on: { click: () => aiDraftFromMemo() } }, 'Draft from memo'),
      el('span', { className: 'sf-msg', id: 'sf-memo-msg', role: 'status' })),
    el('div', { id: 'sf-memo-results', hidden: true },
      el('ul', { className: 'sf-memo-notes', id: 'sf-memo-notes', hidden: true }),
      el('ul', { className: 'sf-memo-list', id: 'sf-memo-list' })));
}
