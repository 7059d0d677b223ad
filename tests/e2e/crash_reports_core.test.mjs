// Crash reports end to end: the Settings switch on the packaged page, the e2e bridge (which
// installs crash capture as the desktop program does) and a stand-in report host on loopback.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { openApp, launchBrowser, freshFolder } from './harness.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });

const RECORD = '{"kind":"panic","location":"src/a.cpp:1","message":"m","app_version":"1.0.4","os":"linux x86_64","at":1,"install_id":null}';

// A stand-in report host on loopback answering every request with `status`.
async function reportHost(status = 200) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      requests.push({ method: req.method, path: req.url, type: req.headers['content-type'], body });
      res.statusCode = status;
      res.end();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, requests, close: () => new Promise((r) => server.close(r)) };
}

// A data folder whose crash queue holds one record, and optionally settings.
function dataWithQueue(settings) {
  const home = freshFolder('dv-e2e-crash-');
  const data = path.join(home, 'app.dravolint.desktop');
  mkdirSync(path.join(data, 'crashes'), { recursive: true });
  writeFileSync(path.join(data, 'crashes', 'pending.jsonl'), RECORD + '\n');
  if (settings) writeFileSync(path.join(data, 'settings.json'), JSON.stringify(settings));
  return { home, queue: path.join(data, 'crashes', 'pending.jsonl') };
}

// The app beside a report host: a failure to open closes the host too (an open server would
// keep the test file from ending).
const openBeside = (host, options) => openApp(options).catch(async (e) => {
  await host.close();
  throw e;
});

// Waits as long as the page's own waits do: a busy machine is slow, not wrong.
async function until(check, what) {
  const end = Date.now() + 30000;
  while (!check()) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('switching crash reports on sends the queued record once, with an installation id', async () => {
  const host = await reportHost();
  const { home, queue } = dataWithQueue();
  const app = await openBeside(host, { browser: shared, dataHome: home, bridgeArgs: ['--memory-secrets', `--crash-report-url=${host.url}`] });
  try {
    const { page } = app;
    await page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
    if (await page.isVisible('#onboard-overlay')) await page.click('#onboard-close');
    assert.equal(host.requests.length, 0, 'nothing is sent before the user opts in');
    await page.click('#settings-open');
    await page.click('#stab-privacy');
    await page.check('#crash-optin');
    await page.waitForFunction(() => document.getElementById('crash-msg').textContent !== '');
    assert.equal(await page.textContent('#crash-msg'), 'Thanks — anonymous crash reports are on. No file names or paths are ever sent.');
    await until(() => host.requests.length === 1 && !existsSync(queue), 'the upload');
    const [sent] = host.requests;
    assert.equal(sent.method, 'POST');
    assert.equal(sent.path, '/telemetry');
    assert.equal(sent.type, 'application/json');
    const record = JSON.parse(sent.body);
    assert.match(record.install_id, /^dvl-[0-9a-f]{16}$/);
    assert.equal(record.message, 'm');
  } finally {
    await app.close();
    await host.close();
    rmSync(home, { recursive: true, force: true });
  }
});

test('opted in at start: the queue is sent; a refusing host leaves it as it was', async () => {
  const host = await reportHost();
  const { home, queue } = dataWithQueue({ crash_reports_opt_in: true });
  const app = await openBeside(host, { browser: shared, dataHome: home, bridgeArgs: ['--memory-secrets', `--crash-report-url=${host.url}`] });
  try {
    await until(() => host.requests.length === 1 && !existsSync(queue), 'the start-up upload');
  } finally {
    await app.close();
    await host.close();
    rmSync(home, { recursive: true, force: true });
  }
  const refused = dataWithQueue({ crash_reports_opt_in: true });
  const refusing = await reportHost(503);
  const again = await openBeside(refusing, { browser: shared, dataHome: refused.home, bridgeArgs: ['--memory-secrets', `--crash-report-url=${refusing.url}`] });
  try {
    await until(() => refusing.requests.length === 1, 'the refused upload');
  } finally {
    // The program ends only once its upload has taken the refusal in.
    await again.close();
    await refusing.close();
  }
  const left = readFileSync(refused.queue, 'utf8');
  rmSync(refused.home, { recursive: true, force: true });
  assert.equal(left, RECORD + '\n');
});
