// The AI panels' own texts: the provider status hint, the memo results and the batch fill's
// labels and closing summary.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { aiStatusHint, AI_OLLAMA_DEFAULT_URL, AI_PROVIDERS } from '../../ui/src/frame/settings_ai.js';
import { memoSummary, memoNoteLines, draftCountText } from '../../ui/src/views/editor/ai_panels.js';
import { idleLabel, idleTitle, fillSummary } from '../../ui/src/views/audit/ai_fill.js';

test('the default Ollama address and models are the core\'s texts', () => {
  assert.equal(AI_OLLAMA_DEFAULT_URL, 'http://localhost:11434');
  assert.deepEqual(Object.fromEntries(Object.entries(AI_PROVIDERS).map(([k, v]) => [k, v.model])),
    { anthropic: 'claude-haiku-4-5', openai: 'gpt-4o-mini', ollama: 'llama3.1' });
});

test('the status hint follows the list, the saved provider and its key', () => {
  const cases = [
    ['openai', { provider: 'anthropic', ready: true }, '— save to switch to this provider'],
    ['ollama', { provider: 'ollama', ready: true }, '— local, no key needed'],
    ['anthropic', { provider: 'anthropic', ready: true }, '— a key is saved on this device'],
    ['openai', { provider: 'openai', ready: false }, '— no key saved yet'],
    ['anthropic', { provider: 'gemini', ready: false }, '— no key saved yet'],
    ['anthropic', null, '— no key saved yet'],
  ];
  for (const [shown, status, hint] of cases) assert.equal(aiStatusHint(shown, status), hint, `${shown} ${JSON.stringify(status)}`);
});

test('a memo draft is summarised by its field names and separator', () => {
  const cases = [
    [{ separator: '_', fields: [{ name: 'Proj' }, { name: 'Sheet' }] }, 'Proj_Sheet'],
    [{ separator: '', fields: [{ name: 'A' }, { kind: { type: 'sequence' } }, {}] }, 'A-sequence-field'],
    [{ separator: '-', fields: [] }, '(no fields)'],
    [{ name: 'x' }, '(no fields)'],
  ];
  for (const [ruleset, summary] of cases) assert.equal(memoSummary(ruleset), summary);
});

test('notes come first, then each skipped draft as a problem line', () => {
  const lines = memoNoteLines({ notes: ['Assumed dashes.'], skipped: [{ name: 'Draft 2', reason: 'no separator' }, { name: '', reason: 'bad' }] });
  assert.deepEqual(lines, [
    { text: 'Assumed dashes.', problem: false },
    { text: 'Couldn\'t use "Draft 2": no separator', problem: true },
    { text: 'Couldn\'t use "": bad', problem: true },
  ]);
  assert.deepEqual(memoNoteLines({ rulesets: [] }), []);
  assert.equal(draftCountText(1), 'Drafted 1 standard — review the assumptions, then load one to edit & save.');
  assert.equal(draftCountText(3), 'Drafted 3 standards — review the assumptions, then load one to edit & save.');
});

test('the batch fill labels count files and requests', () => {
  assert.equal(idleLabel(5), 'AI-name 5 to review');
  assert.equal(idleTitle(1), 'Ask your AI provider for a compliant name for each of the 1 file that need review. '
    + 'Sends only the file names + your standard’s field layout — never file contents. 1 request; nothing is applied until you review and click Apply.');
  assert.match(idleTitle(2), /each of the 2 files that need review\. .* 2 requests; nothing/);
});

test('the batch fill summary names only the parts above zero', () => {
  const cases = [
    [[2, 0, 0], 'AI name-fill: 2 named by AI. Nothing applied yet — review the proposals, then Apply.'],
    [[2, 1, 3], 'AI name-fill: 2 named by AI · 1 still don’t match the standard — review those · 3 couldn’t be named. Nothing applied yet — review the proposals, then Apply.'],
    [[0, 0, 4], 'AI name-fill: 4 couldn’t be named. Nothing applied yet — review the proposals, then Apply.'],
    [[0, 0, 0], 'AI name-fill: no names were returned.'],
  ];
  for (const [[named, off, failed], text] of cases) assert.equal(fillSummary(named, off, failed), text);
});
