// The New menu's DOM, built once into its box: the five method tabs with their panels (the
// two AI panels included) and "Start blank". Hands back the nodes new_menu.js and
// ai_panels.js work on.
import { el } from '../../kit/dom.js';
import { METHODS } from './logic.js';

function panelHead(title, hint) {
  return el('div', { className: 'sf-panel-head' }, el('b', {}, title), ' ', el('span', { className: 'rs-hint' }, hint));
}

function aiNodes() {
  const n = {
    aiInput: el('input', {
      type: 'text', id: 'sf-ai-input', aria: { label: 'Describe your standard in plain English' },
      placeholder: 'e.g. ProjectCode-Discipline-3-digit sheet number-RevA, dwg & pdf only, dashes',
    }),
    aiDraft: el('button', { type: 'button', className: 'btn ghost small', id: 'sf-ai-draft' }, 'Draft'),
    aiMsg: el('span', { className: 'sf-msg', id: 'sf-ai-msg', role: 'status' }),
    memoInput: el('textarea', {
      id: 'sf-memo-input', aria: { label: 'Paste your firm\'s naming standard' },
      placeholder: 'Paste the naming-convention section of your standard, including any discipline / document-type code tables…',
    }),
    memoDraft: el('button', { type: 'button', className: 'btn ghost small', id: 'sf-memo-draft' }, 'Draft from memo'),
    memoMsg: el('span', { className: 'sf-msg', id: 'sf-memo-msg', role: 'status' }),
    memoNotes: el('ul', { className: 'sf-memo-notes', id: 'sf-memo-notes', hidden: true }),
    memoList: el('ul', { className: 'sf-memo-list', id: 'sf-memo-list' }),
  };
  n.memoInput.rows = 5;
  n.memoResults = el('div', { id: 'sf-memo-results', hidden: true }, n.memoNotes, n.memoList);
  return n;
}

function aiPanel(n) {
  return [
    panelHead('Describe your standard in plain English', 'review & edit the drafted fields before saving'),
    el('p', { className: 'sf-note' }, el('b', {}, 'Needs a capable AI model.'),
      ' A frontier model (Claude or GPT-4-class) drafts these reliably; small local models often miss fields. No strong model connected? Ask any chatbot for a dozen correctly-named example files and paste them into ',
      el('i', {}, 'Example names'), ' instead — that path is offline and needs no AI.'),
    n.aiInput,
    el('div', { className: 'sf-row' }, n.aiDraft, n.aiMsg),
    el('a', { href: '#', className: 'help-link', dataset: { link: 'writingStandard' } }, 'How to write a description Dravolint can read →'),
  ];
}

function memoPanel(n) {
  return [
    panelHead('Paste your firm\'s naming standard', 'review each drafted standard before saving'),
    el('p', { className: 'sf-note' }, el('b', {}, 'Needs a capable AI model.'),
      ' Reading a whole memo is demanding — use a frontier model (Claude or GPT-4-class); small local models often miss whole conventions or fields. Every drafted standard is yours to review before saving.'),
    n.memoInput,
    el('div', { className: 'sf-row' }, n.memoDraft, n.memoMsg),
    n.memoResults,
  ];
}

export function buildNewMenu(menu) {
  const n = {
    methodTabs: METHODS.map((m, i) => el('button', {
      type: 'button', className: 'sf-tab', id: `sf-tab-${m.key}`, role: 'tab', tabIndex: i === 0 ? 0 : -1,
      dataset: { method: m.key }, aria: { selected: 'false', expanded: 'false', controls: `sf-panel-${m.key}` },
    }, el('span', { className: 'sf-tab-title' }, m.title), el('span', { className: 'sf-tab-line' }, m.line))),
    templateSelect: el('select', { id: 'sf-template', aria: { label: 'Template' } }),
    templateUse: el('button', { type: 'button', className: 'btn ghost small', id: 'sf-template-use', disabled: true }, 'Use template'),
    folderChoose: el('button', { type: 'button', className: 'btn ghost small', id: 'sf-folder-choose' }, 'Choose a folder…'),
    recursive: el('input', { type: 'checkbox', id: 'sf-recursive', checked: true }),
    examples: el('textarea', { id: 'sf-examples', placeholder: 'A-101.dwg\nA-102-R1.dwg\nS-201.dwg\nM-101.dwg', aria: { label: 'Example file names, one per line' } }),
    examplesBuild: el('button', { type: 'button', className: 'btn ghost small', id: 'sf-examples-build' }, 'Build from these names'),
    blank: el('button', { type: 'button', className: 'btn ghost small', id: 'sf-blank' }, 'Start blank'),
    ...aiNodes(),
  };
  n.examples.rows = 5;
  n.examples.setAttribute('spellcheck', 'false');
  const panel = (key, ...children) => el('div', {
    className: 'sf-panel', id: `sf-panel-${key}`, role: 'tabpanel', aria: { labelledby: `sf-tab-${key}` }, hidden: true,
  }, ...children);
  n.methodPanels = {
    template: panel('template', panelHead('A common naming shape you can tweak', 'no AI · nothing applied until you Save'),
      el('div', { className: 'sf-row' }, n.templateSelect, n.templateUse)),
    folder: panel('folder', panelHead('Pick a folder and Dravolint drafts a standard from the names your files already use', 'no AI · reads names only, never contents'),
      el('div', { className: 'sf-row' }, n.folderChoose, el('label', { className: 'rs-check' }, n.recursive, ' Include subfolders'))),
    examples: panel('examples', panelHead('Paste a few filenames that are already named correctly', 'no AI · one per line'),
      n.examples, el('div', { className: 'sf-row' }, n.examplesBuild)),
    ai: panel('ai', ...aiPanel(n)),
    memo: panel('memo', ...memoPanel(n)),
  };
  menu.replaceChildren(
    el('div', { className: 'sf-head' }, el('b', {}, 'Start a new standard from'), ' ',
      el('span', { className: 'rs-hint' }, '— pick a starting point; you’ll review & edit the fields before saving')),
    el('div', { className: 'sf-tabs', role: 'tablist', aria: { label: 'Start a new standard from' } }, n.methodTabs),
    ...METHODS.map((m) => n.methodPanels[m.key]),
    el('div', { className: 'sf-blank' }, n.blank, ' ', el('span', { className: 'rs-hint' }, '— build the fields by hand')));
  return n;
}
