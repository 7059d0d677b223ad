// AI assistance end to end: the packaged page, the e2e bridge and the real core, with a mock
// provider on loopback reached as Ollama through the real address setting. Keys stay in the
// bridge's memory (--memory-secrets); the bridge never reaches a session bus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder, confirmSend } from './harness.mjs';
import { holdReplies } from './page_fake_bridge.mjs';
import { expectPageText } from '../support/expect.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });

// A mock Ollama: records each request and answers the tool input that `answer` gives for
// it (a JS value), or {status, body} when `answer` returns one with `raw`.
async function mockOllama(answer) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', async () => {
      const parsed = JSON.parse(body);
      requests.push({ path: req.url, headers: req.headers, body: parsed });
      const reply = await answer(parsed, requests.length);
      res.setHeader('content-type', 'application/json');
      if (reply && reply.raw) { res.statusCode = reply.status; res.end(reply.body); return; }
      res.end(JSON.stringify({ message: { role: 'assistant', content: JSON.stringify(reply) }, done: true }));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, requests, close: () => new Promise((r) => server.close(r)) };
}

// The app with its welcome closed; an app that fails to get there is closed before the error
// goes on, so no bridge is left running to keep the test file from ending.
async function openApp() {
  const app = await open({ browser: shared, bridgeArgs: ['--memory-secrets'] });
  try {
    await app.page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
    if (await app.page.isVisible('#onboard-overlay')) await app.page.click('#onboard-close');
  } catch (e) {
    await app.close();
    throw e;
  }
  return app;
}

// The app for a test that started a mock provider: a failure to open closes the mock too (an
// open server would keep the test file from ending).
const openAppBeside = (mock, hold) => openApp().catch(async (e) => {
  hold?.release();
  await mock.close();
  throw e;
});

async function openEditor(page) {
  await page.click('#rc-standard-edit');
  await page.waitForSelector('#rs-select', { state: 'visible' });
  if (!(await page.evaluate(() => document.getElementById('rs-details').open))) await page.click('#rs-details summary');
}


test('Settings: Ollama with its address and model is saved; a typed key is stored, never shown', async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.click('#settings-open');
    await page.click('#stab-ai');
    await expectPageText(page, '#ai-key-status', '— no key saved yet');
    await page.fill('#ai-key', '  sk-ant-e2e  ');
    await page.click('#ai-save');
    await page.waitForFunction(() => document.getElementById('ai-msg').textContent.startsWith('Saved'));
    await expectPageText(page, '#ai-msg', 'Saved. Your key is stored securely on this device.');
    assert.equal(await page.inputValue('#ai-key'), '');
    // The status line is painted from the status read after the save, one reply later.
    await page.waitForFunction(() => document.getElementById('ai-key-status').textContent !== '— no key saved yet');
    await expectPageText(page, '#ai-key-status', '— a key is saved on this device');

    await page.selectOption('#ai-provider', 'ollama');
    await expectPageText(page, '#ai-key-status', '— save to switch to this provider');
    assert.equal(await page.isVisible('#ai-key-row'), false);
    await page.fill('#ai-url', ' http://127.0.0.1:9/ ');
    await page.fill('#ai-model', 'llama3.1');
    await page.click('#ai-save');
    await page.waitForFunction(() => document.getElementById('ai-key-status').textContent === '— local, no key needed');
    await expectPageText(page, '#ai-msg', 'Saved.');
    const status = await app.bridge.invoke('ai_status');
    assert.deepEqual(status, { provider: 'ollama', model: 'llama3.1', ready: true, needs_key: false, ollama_url: 'http://127.0.0.1:9/' });
    assert.equal(await page.inputValue('#ai-model'), '', 'the default model shows as an empty field');
    assert.equal(await page.inputValue('#ai-url'), 'http://127.0.0.1:9/');

    await page.selectOption('#ai-provider', 'anthropic');
    await page.click('#ai-remove');
    await page.waitForFunction(() => document.getElementById('ai-msg').textContent === 'API key removed from this device.');
  } finally {
    await app.close();
  }
});

test('Plain English: asks before replacing unsaved edits, then paints the draft', async () => {
  const mock = await mockOllama(() => ({ name: 'Drafted', separator: '-', fields: [{ name: 'Disc', kind: { type: 'enum', allowed: ['A', 'S'] } }, { name: 'Num', kind: { type: 'sequence', digits: 3 } }] }));
  const app = await openAppBeside(mock);
  const { page } = app;
  try {
    await app.bridge.invoke('set_ai_config', { provider: 'ollama', ollamaUrl: mock.url });
    await openEditor(page);
    await page.fill('#rs-name', 'My unsaved work');
    await page.click('#rs-new');
    await page.click('#sf-tab-ai');
    await page.click('#sf-ai-draft');
    await expectPageText(page, '#sf-ai-msg', 'Describe the naming standard you want first.');
    await page.fill('#sf-ai-input', '  discipline then a 3-digit number  ');
    await page.press('#sf-ai-input', 'Enter');
    await page.waitForSelector('#app-dialog-overlay:not([hidden])');
    await page.click('#app-dialog-cancel');
    assert.equal(mock.requests.length, 0, 'keeping the edits sends nothing');
    assert.equal(await page.inputValue('#rs-name'), 'My unsaved work');
    await page.click('#sf-ai-draft');
    await page.click('#app-dialog-ok');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent.startsWith('Drafted by AI'));
    assert.equal(await page.inputValue('#rs-name'), 'Drafted');
    await expectPageText(page, '#rs-msg', 'Drafted by AI — review the fields, then Save. Nothing is renamed until you scan and approve.');
    assert.equal(mock.requests.length, 1);
    assert.equal(mock.requests[0].path, '/api/chat');
    assert.equal(mock.requests[0].body.messages[1].content, 'discipline then a 3-digit number');
    assert.equal(mock.requests[0].headers.authorization, undefined);
  } finally {
    await app.close();
    await mock.close();
  }
});

test('A memo: drafts with a skipped note, Review & load paints one', async () => {
  const mock = await mockOllama(() => ({
    rulesets: [
      { name: 'Drawings', separator: '-', fields: [{ name: 'Proj', kind: { type: 'text' } }, { name: 'Sheet', kind: { type: 'sequence', digits: 3 } }] },
      { separator: '_', fields: [] },
      { name: '', separator: '_', fields: [{ name: 'Doc', kind: { type: 'text' } }] },
    ],
    notes: [' Assumed dashes. ', ''],
  }));
  const app = await openAppBeside(mock);
  const { page } = app;
  try {
    await app.bridge.invoke('set_ai_config', { provider: 'ollama', ollamaUrl: mock.url });
    await openEditor(page);
    await page.click('#rs-new');
    await page.click('#sf-tab-memo');
    await page.fill('#sf-memo-input', 'Drawings are PROJ-SHEET. <img src=x onerror=alert(1)>');
    await page.click('#sf-memo-draft');
    await page.waitForFunction(() => document.getElementById('sf-memo-msg').textContent.startsWith('Drafted'));
    await expectPageText(page, '#sf-memo-msg', 'Drafted 2 standards — review the assumptions, then load one to edit & save.');
    const notes = await page.$$eval('#sf-memo-notes li', (els) => els.map((e) => [e.textContent, e.className]));
    assert.equal(notes.length, 2);
    assert.deepEqual(notes[0], ['Assumed dashes.', '']);
    assert.match(notes[1][0], /^Couldn't use "Draft 2": the AI returned a ruleset Dravolint couldn't read: /);
    assert.equal(notes[1][1], 'is-problem');
    const rows = await page.$$eval('#sf-memo-list .sf-memo-row', (els) => els.map((e) => [e.querySelector('.sf-memo-name').textContent, e.querySelector('.sf-memo-summary').textContent]));
    assert.deepEqual(rows, [['Drawings', 'Proj-Sheet'], ['Untitled standard', 'Doc']]);
    await page.click('#sf-memo-list .sf-memo-row:nth-child(1) button');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent.startsWith('Loaded an AI draft'));
    assert.equal(await page.inputValue('#rs-name'), 'Drawings');
    assert.equal(await page.isVisible('#startfrom'), false, 'painting closes the menu');
    assert.equal(mock.requests[0].body.messages[1].content, 'Drawings are PROJ-SHEET. <img src=x onerror=alert(1)>');
  } finally {
    await app.close();
    await mock.close();
  }
});

async function scanFolder(app, root) {
  await app.bridge.queueDialogAnswers([root]);
  await app.page.click('#audit-choose');
  await app.page.waitForFunction(() => /^(Scanned |✓ All |No files found|Couldn’t scan)/.test(document.getElementById('app-status').textContent), null, { timeout: 60000 });
}

function reviewFolder(count) {
  const root = freshFolder('dv-ai-fill-');
  // Names with no usable characters need review under the default standard.
  for (let i = 1; i <= count; i += 1) writeFileSync(path.join(root, `${'_'.repeat(i)}.dwg`), '');
  mkdirSync(path.join(root, 'ok'));
  writeFileSync(path.join(root, 'ok', 'fine-name.dwg'), '');
  return root;
}

test('Drawer suggestion, then a batch fill of 5 stopped during the second request', async () => {
  // The drawer's request and the batch's first answer at once; the rest wait for the test.
  const later = holdReplies({ pass: 2 });
  const mock = await mockOllama(later.wrap((body, n) => {
    const current = /Current file name: (.*)/.exec(body.messages[1].content)[1];
    return { name: `named-${n}.dwg`, rationale: `for ${current}` };
  }));
  const app = await openAppBeside(mock, later);
  const { page } = app;
  const root = reviewFolder(5);
  try {
    await app.bridge.invoke('set_ai_config', { provider: 'ollama', ollamaUrl: mock.url });
    await scanFolder(app, root);
    await page.waitForSelector('#ai-fill:not([hidden])');
    await expectPageText(page, '#ai-fill', 'AI-name 5 to review');

    // One suggestion in the drawer fills the input and checks it; nothing is saved yet.
    await page.click('#list .row-review .row-action[data-action="edit"] >> nth=0', { force: true });
    await page.waitForSelector('#edit-overlay:not([hidden])');
    assert.equal(await page.isVisible('#edit-ai'), true);
    await page.click('#edit-ai');
    await page.waitForFunction(() => document.getElementById('edit-input').value === 'named-1.dwg');
    await page.waitForFunction(() => document.getElementById('edit-status').textContent.includes('Matches the standard'));
    await page.click('#edit-cancel');
    await expectPageText(page, '#ai-fill', 'AI-name 5 to review');

    assert.equal(await confirmSend(page), 'Send 5 to AI? Click to confirm');
    // The batch's second request hangs in the mock until released: stop the run there.
    await page.waitForFunction(() => document.getElementById('ai-fill').textContent === 'Cancel · asking AI 2/5');
    await later.held();
    await page.click('#ai-fill');
    later.release();
    await page.waitForFunction(() => document.getElementById('app-status').textContent.startsWith('AI name-fill:'));
    await expectPageText(page, '#app-status', 'AI name-fill: 2 named by AI. Nothing applied yet — review the proposals, then Apply.');
    assert.equal(mock.requests.length, 3, 'one drawer request and two of the batch, one at a time');
    await expectPageText(page, '#ai-fill', 'AI-name 3 to review');
    const ticked = await page.$$eval('#list .row input[type=checkbox]:checked', (els) => els.length);
    assert.equal(ticked, 0, 'AI-named rows are not ticked');
  } finally {
    later.release();
    await app.close();
    await mock.close();
  }
});

test('Layout builder: an empty description asks first; a draft is painted unsaved; a refusal shows its text alone', async () => {
  const layout = { name: 'By discipline', segments: [{ type: 'literal', value: 'Drawings' }, { type: 'field', name: 'Disc' }], fallback: 'Unsorted' };
  const mock = await mockOllama((body, n) => (n === 1 ? layout : { raw: true, status: 500, body: '{"error":"model not loaded"}' }));
  const root = freshFolder('dv-e2e-ai-layout-');
  writeFileSync(path.join(root, 'A-101.dwg'), 'x');
  const app = await openAppBeside(mock);
  const { page } = app;
  try {
    await app.bridge.invoke('set_ai_config', { provider: 'ollama', ollamaUrl: mock.url });
    await page.click('#tab-reorg');
    await app.bridge.queueDialogAnswers([root]);
    await page.click('#ro-empty-go');
    await page.waitForSelector('#ro-head:not([hidden])');
    await page.click('#ro-edit-layout');
    await page.waitForSelector('#lo-overlay:not([hidden])');
    assert.equal(await page.isVisible('#lo-ai-row'), true);
    await page.click('#lo-ai-draft');
    await expectPageText(page, '#lo-ai-msg', 'Describe how you want files foldered first.');
    assert.equal(mock.requests.length, 0);
    await page.fill('#lo-ai-input', '  a Drawings folder, then one per discipline  ');
    await page.press('#lo-ai-input', 'Enter');
    await page.waitForFunction(() => document.getElementById('lo-ai-msg').textContent.startsWith('Drafted'));
    await expectPageText(page, '#lo-ai-msg', 'Drafted — review & edit the segments below, then Save.');
    assert.equal(await page.inputValue('#lo-name'), 'By discipline');
    assert.equal(await page.$eval('#lo-list', (l) => l.value), '', 'a draft is nothing stored');
    assert.equal(mock.requests[0].body.messages[1].content, 'a Drawings folder, then one per discipline');
    await page.click('#lo-ai-draft');
    await page.waitForFunction(() => !document.getElementById('lo-ai-draft').disabled && !document.getElementById('lo-ai-msg').textContent.startsWith('Drafting'));
    assert.notEqual(await page.textContent('#lo-ai-msg'), 'Drafted — review & edit the segments below, then Save.');
  } finally {
    await app.close();
    await mock.close();
  }
});
