// The e2e harness: the real core behind the e2e test bridge, and the packaged page in
// headless Chromium (Debian's chromium-headless-shell driven by playwright-core).
//
//   import { openApp } from './harness.mjs';
//   const app = await openApp();            // fresh XDG_DATA_HOME, bridge, browser, page
//   try {
//     await app.page.click('#rc-folder');
//     await app.bridge.queueDialogAnswers(['/tmp/x']);   // what the next dialogs answer
//     const log = await app.bridge.openerLog();          // what the page asked to open
//   } finally {
//     await app.close();
//   }
//
// Each openApp has its own data folder, bridge process, token and browser storage.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { repoRoot, buildDir, artifactsDir, chromiumPath } from '../support/paths.mjs';

export { repoRoot, buildDir, artifactsDir, chromiumPath };
export const bridgeProgram = path.join(buildDir, 'dravolint-e2e-bridge');

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function freshFolder(prefix = 'dv-e2e-') {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

// A raw HTTP request to the bridge, with any headers (Host and Origin included, which
// fetch() would not let a test choose). Resolves to { status, headers, body, bytes } (bytes:
// the body as it came, a Buffer); rejects when the reply breaks off before its end.
export function rawRequest(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('error', reject);
      res.on('end', () => {
        const bytes = Buffer.concat(chunks);
        resolve({ status: res.statusCode, headers: res.headers, body: bytes.toString('utf8'), bytes });
      });
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// Starts the e2e bridge with `dataHome` as XDG_DATA_HOME (a fresh folder when not given),
// and `bridgeArgs` (its test flags, such as --memory-secrets). The bridge never reaches a
// session bus, so no test can touch the user's keyring.
export async function startBridge({ dataHome, bridgeArgs = [] } = {}) {
  if (!existsSync(bridgeProgram)) throw new Error(`no e2e bridge at ${bridgeProgram}; build it first`);
  const ownsData = !dataHome;
  const home = dataHome || freshFolder('dv-e2e-data-');
  const openerLogFile = path.join(home, 'opener-log.jsonl');
  const child = spawn(bridgeProgram, [`--opener-log=${openerLogFile}`, ...bridgeArgs], {
    env: { ...process.env, XDG_DATA_HOME: home, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const first = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => resolve(line));
    child.once('exit', (code) => reject(new Error(`the e2e bridge ended (${code}) before it listened`)));
  });
  const { url, token } = JSON.parse(first);
  const auth = { 'X-Dravolint-Token': token };
  const call = async (method, route, body) => {
    const res = await rawRequest(url + route, {
      method,
      headers: { ...auth, ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return res;
  };
  const json = async (method, route, body) => {
    const res = await call(method, route, body);
    if (res.status !== 200) throw new Error(`${route}: ${res.status} ${res.body}`);
    return JSON.parse(res.body);
  };
  return {
    url,
    token,
    dataHome: home,
    dataDir: path.join(home, 'app.dravolint.desktop'),
    openerLogFile,
    // Runs a command straight through the bridge; rejects with the error text.
    invoke: async (command, args = {}) => {
      const res = await call('POST', `/invoke/${encodeURIComponent(command)}`, args);
      if (res.status === 200) return JSON.parse(res.body);
      throw res.body;
    },
    bridgeScript: async () => (await call('GET', '/.bridge/bridge.js')).body,
    queueDialogAnswers: (answers) => json('POST', '/.test/dialog-answers', answers),
    dialogRequests: () => json('GET', '/.test/dialogs'),
    openerLog: () => json('GET', '/.test/opener-log'),
    emit: (event, payload) => json('POST', '/.test/emit', { event, payload }),
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const end = await exited;
      if (ownsData) rmSync(home, { recursive: true, force: true });
      return end;
    },
  };
}

// Headless Chromium. Playwright starts it with a new, empty profile folder of its own; each
// app gets a fresh browser context (its own storage) on top. A test file that opens many
// apps can launch one browser, pass it to openApp({ browser }) and close it in after().
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: false,
    args: CHROMIUM_ARGS,
  });
  return { browser, close: () => browser.close() };
}

// The bridge, a browser context and the page loaded from the bridge, with the bridge
// object in place before the page's own script runs.
export async function openApp({ dataHome, colorScheme = 'light', path: pagePath = '/', browser, bridgeArgs } = {}) {
  const bridge = await startBridge({ dataHome, bridgeArgs });
  const own = browser ? null : await launchBrowser().catch(async (e) => { await bridge.stop(); throw e; });
  const chosen = browser || own;
  let context;
  try {
    context = await chosen.browser.newContext({
      colorScheme,
      viewport: { width: 1200, height: 800 },
      extraHTTPHeaders: { 'X-Dravolint-Token': bridge.token },
    });
    await context.addInitScript({ content: await bridge.bridgeScript() });
    const page = await context.newPage();
    const consoleErrors = [];
    // DRAVOLINT_E2E_CONSOLE=1 also prints them as they come, to tell after a failed run what
    // the page said while it went wrong.
    const told = (text) => {
      consoleErrors.push(text);
      if (process.env.DRAVOLINT_E2E_CONSOLE) process.stderr.write(`[page console] ${text}\n`);
    };
    page.on('console', (m) => { if (m.type() === 'error') told(m.text()); });
    page.on('pageerror', (e) => told(String(e)));
    await page.goto(bridge.url + pagePath, { waitUntil: 'load' });
    return {
      bridge,
      page,
      context,
      consoleErrors,
      close: async () => {
        await context.close();
        if (own) await own.close();
        await bridge.stop();
      },
    };
  } catch (e) {
    if (context) await context.close();
    if (own) await own.close();
    await bridge.stop();
    throw e;
  }
}

// Holds the page's calls of `command` to the real core, at the bridge's door, until release():
// what holdReplies (page_fake_bridge.mjs) does for a stand-in, for a test whose order of two
// calls decides what the page does. `asked(n)` settles once n calls are held; release() lets
// them through in the order they were sent, and every later call goes straight through.
export async function holdCommand(page, command) {
  const pattern = `**/invoke/${encodeURIComponent(command)}`;
  const held = [];
  const watchers = [];
  let open = false;
  await page.route(pattern, (route) => {
    if (open) return route.continue();
    held.push(route);
    for (const w of watchers.splice(0)) w();
    return undefined;
  });
  return {
    async asked(n) {
      while (held.length < n) await new Promise((resolve) => watchers.push(resolve));
    },
    async release() {
      open = true;
      for (const route of held.splice(0)) await route.continue();
      await page.unroute(pattern);
    },
  };
}

// Clicks the AI name fill's button twice in one task, as a user confirms its question, and
// returns the question it asked. The question lapses after a few seconds, which a busy machine
// could let pass between two separate clicks.
export function confirmSend(page) {
  return page.evaluate(() => {
    const button = document.getElementById('ai-fill');
    button.click();
    const asked = button.textContent;
    button.click();
    return asked;
  });
}

// Chooses `root` as the shared folder (through the folder dialog) and maps its references in
// the References view. The view is opened only once the rail names the folder: a folder that
// arrives while References is open runs that view at once, with no empty face to click.
export async function mapReferences(app, root) {
  const { page } = app;
  if (await page.isVisible('#onboard-overlay')) await page.click('#onboard-close');
  await app.bridge.queueDialogAnswers([root]);
  await page.click('#rc-folder');
  await page.waitForFunction((f) => document.getElementById('rail-folder-text').textContent === f, root);
  await page.click('#tab-xref');
  await page.waitForSelector('#xref-body .empty-card:not([hidden]) button');
  await page.click('#xref-body .empty-card button');
  await page.waitForSelector('#xref-body .xr-count-head:not([hidden])');
}
