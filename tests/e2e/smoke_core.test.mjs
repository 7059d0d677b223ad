// The packaged page in headless Chromium against the real core: it loads, reaches the
// core through the bridge object and hears events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, startBridge, artifactsDir, freshFolder } from './harness.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
const openApp = (options = {}) => open({ ...options, browser: shared });

test('the page loads and a command goes there and back', async () => {
  const app = await openApp();
  try {
    const { page } = app;
    assert.equal(await page.title(), 'Dravolint');
    await page.waitForSelector('#topbar');
    const shape = await page.evaluate(() => {
      const b = window.__DRAVOLINT__;
      return { keys: Object.keys(b).sort(), dialog: Object.keys(b.dialog).sort() };
    });
    assert.deepEqual(shape, { keys: ['dialog', 'invoke', 'invokeInParts', 'listen'], dialog: ['open', 'save'] });
    const version = await page.evaluate(() => window.__DRAVOLINT__.invoke('app_version', {}));
    assert.equal(version, await app.bridge.invoke('app_version'));
    const refused = await page.evaluate(() => window.__DRAVOLINT__.invoke('no_such_command', {}).then(() => 'resolved', (e) => e));
    assert.equal(refused, 'Command no_such_command not found');
    mkdirSync(artifactsDir, { recursive: true });
    await page.screenshot({ path: path.join(artifactsDir, 'e2e-smoke.png') });
  } finally {
    await app.close();
  }
});

test('events reach the listeners of the page until they unlisten', async () => {
  const app = await openApp();
  try {
    const { page, bridge } = app;
    await page.evaluate(async () => {
      window.__heard = [];
      window.__unlisten = await window.__DRAVOLINT__.listen('scan:progress', (e) => window.__heard.push(e.payload));
    });
    await bridge.emit('scan:progress', { phase: 'checking', done: 1, total: 2 });
    await page.waitForFunction(() => window.__heard.length === 1);
    await page.evaluate(() => window.__unlisten());
    await bridge.emit('scan:progress', { phase: 'checking', done: 2, total: 2 });
    await bridge.emit('other', {});
    await page.evaluate(() => window.__DRAVOLINT__.invoke('app_version', {}));  // let the stream drain
    assert.deepEqual(await page.evaluate(() => window.__heard), [{ phase: 'checking', done: 1, total: 2 }]);
  } finally {
    await app.close();
  }
});

test('a scan started from the page reports its progress to the page', async () => {
  const app = await openApp();
  const folder = freshFolder('dv-e2e-scan-');
  try {
    for (const name of ['A-101.dwg', 'b 102.dxf', 'C_103.DWG']) writeFileSync(path.join(folder, name), 'x');
    const { result, heard } = await app.page.evaluate(async (root) => {
      const b = window.__DRAVOLINT__;
      const heard = [];
      const unlisten = await b.listen('scan:progress', (e) => heard.push(e.payload));
      const store = await b.invoke('list_rulesets', {});
      const ruleset = store.rulesets.find((r) => r.name === store.active) || store.rulesets[0];
      const result = await b.invoke('scan_folder', { path: root, ruleset });
      // Events travel on their own stream: the last one may land just after the reply.
      const last = () => heard.some((p) => p.phase === 'checking' && p.done === p.total);
      await new Promise((resolve) => { const poll = () => (last() ? resolve() : setTimeout(poll, 20)); poll(); });
      unlisten();
      return { result, heard };
    }, folder);
    assert.equal(result.root, folder);
    assert.equal(result.total, 3);
    assert.ok(heard.length >= 1, 'at least the final progress event arrives');
    assert.deepEqual(heard.at(-1), { phase: 'checking', done: 3, total: 3 });
  } finally {
    rmSync(folder, { recursive: true, force: true });
    await app.close();
  }
});

test('links the page opens go to the opener, which the test can read', async () => {
  const app = await openApp();
  try {
    await app.page.evaluate(() => window.__DRAVOLINT__.invoke('open_url', { url: 'https://example.com/docs' }));
    assert.deepEqual(await app.bridge.openerLog(), [{ op: 'open_url', target: 'https://example.com/docs' }]);
  } finally {
    await app.close();
  }
});

test('dialogs answer what the test queued, and null when nothing is queued', async () => {
  const app = await openApp();
  try {
    const { page, bridge } = app;
    await bridge.queueDialogAnswers(['/srv/drawings', null]);
    const answers = await page.evaluate(async () => [
      await window.__DRAVOLINT__.dialog.open({ directory: true, title: 'Choose a folder' }),
      await window.__DRAVOLINT__.dialog.save({ defaultPath: 'audit.csv' }),
      await window.__DRAVOLINT__.dialog.open({}),
    ]);
    assert.deepEqual(answers, ['/srv/drawings', null, null]);
    const requests = await bridge.dialogRequests();
    assert.deepEqual(requests.map((r) => r.kind), ['open', 'save', 'open']);
    assert.equal(requests[0].options.title, 'Choose a folder');
  } finally {
    await app.close();
  }
});

test('the page runs under its content security policy', async () => {
  const app = await openApp();
  try {
    // An inline script added to the document must not run: only the page's own files do. An
    // allowed one would run within the insertion; a refused one is reported by the policy's
    // violation event, which is what is waited for.
    const { ran, blocked } = await app.page.evaluate(async () => {
      const violation = new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), { once: true });
      });
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true;';
      document.head.append(s);
      const ranAtOnce = window.__inlineRan === true;
      return { ran: ranAtOnce, blocked: ranAtOnce ? null : await violation };
    });
    assert.equal(ran, false);
    assert.match(blocked, /^script-src/);
  } finally {
    await app.close();
  }
});

test('each run keeps its own data folder, and a stopped bridge ends cleanly', async () => {
  const one = await startBridge();
  const two = await startBridge();
  try {
    assert.notEqual(one.dataHome, two.dataHome);
    assert.notEqual(one.token, two.token);
    await one.invoke('app_version');
  } finally {
    // SIGTERM lets the command layer finish and the process end with 0.
    assert.deepEqual(await one.stop(), { code: 0, signal: null });
    assert.deepEqual(await two.stop(), { code: 0, signal: null });
  }
});
