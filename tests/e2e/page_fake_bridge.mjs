// A stand-in for the app bridge, for page tests that need exact control over the core's
// answers (failures, slow replies, skip messages). The page is bundled with esbuild, served
// from a private origin through Playwright's request routing, and handed a bridge object of
// the same shape as the desktop one; each command is answered by a handler in the test.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { repoRoot, chromiumPath } from '../support/paths.mjs';

export { repoRoot };
const ORIGIN = 'http://dravolint.test';

let bundleDir = null;
function bundle() {
  if (bundleDir) return bundleDir;
  bundleDir = mkdtempSync(path.join(tmpdir(), 'dv-page-'));
  execFileSync('esbuild', [path.join(repoRoot, 'ui/src/main.js'), '--bundle', '--format=esm',
    `--outfile=${path.join(bundleDir, 'main.js')}`, '--log-level=error']);
  return bundleDir;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.txt': 'text/plain' };

function assetFor(urlPath) {
  const clean = decodeURIComponent(urlPath.replace(/^\/+/, '')) || 'index.html';
  if (clean === 'main.js') return path.join(bundle(), 'main.js');
  const file = path.join(repoRoot, 'ui', clean);
  if (!file.startsWith(path.join(repoRoot, 'ui')) || !existsSync(file)) return path.join(repoRoot, 'ui', 'index.html');
  return file;
}

const BRIDGE_SCRIPT = `(() => {
  const listeners = new Map();
  window.__fakeEmit = (name, payload) => { for (const fn of listeners.get(name) || []) fn({ payload }); };
  window.__pageHandlers = {};
  // Per command, a handler in the page that answers in parts, { result, parts, next }, as the
  // desktop window and the e2e bridge hand a large result (setPagePartsHandler); any other
  // command is answered whole.
  window.__pageParts = {};
  // Per command: how many calls the page sent, and how many replies it has taken in. A reply
  // counts once the caller's own continuation has run (a task after the reply resolves).
  window.__asked = {};
  window.__replied = {};
  const call = async (cmd, args) => {
    const local = window.__pageHandlers[cmd];
    if (local) return local(args === undefined ? {} : args);
    window.__asked[cmd] = (window.__asked[cmd] || 0) + 1;
    const answer = await window.__fakeCall(cmd, args === undefined ? {} : args);
    setTimeout(() => { window.__replied[cmd] = (window.__replied[cmd] || 0) + 1; }, 0);
    if (!answer.ok) throw answer.error;
    return answer.value;
  };
  window.__DRAVOLINT__ = {
    invoke: (cmd, args) => call(cmd, args),
    invokeInParts: async (cmd, args, member) => {
      const parted = window.__pageParts[cmd];
      if (parted) return parted(args === undefined ? {} : args, member);
      return { result: await call(cmd, args), parts: 1, next: async () => null };
    },
    listen: async (name, fn) => {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(fn);
      return () => listeners.get(name).delete(fn);
    },
    dialog: {
      open: (options) => call('__dialog_open', options),
      save: (options) => call('__dialog_save', options),
    },
  };
})();`;

// Replies a test holds back, made so that none is ever left waiting. `wrap(handler)` answers
// the first `pass` calls at once and holds every later one; `release()` lets every held call
// answer and every later call answer at once, so a page that asks once more than the test
// foresaw (a second debounce on a busy machine) is answered too. `held()` settles once a call
// is being held. A page's close releases whatever its test still holds; a test that wraps
// another server's handler (a mock provider) releases in its own teardown.
const holds = new Set();
export function holdReplies({ pass = 0 } = {}) {
  let open = false;
  let calls = 0;
  const waiting = [];
  const watchers = [];
  const hold = {
    wrap: (handler) => async (...args) => {
      calls += 1;
      if (!open && calls > pass) {
        const go = new Promise((resolve) => waiting.push(resolve));
        for (const w of watchers.splice(0)) w();
        await go;
      }
      return handler(...args);
    },
    held: () => (waiting.length > 0 ? Promise.resolve() : new Promise((resolve) => watchers.push(resolve))),
    release: () => {
      open = true;
      holds.delete(hold);
      for (const go of waiting.splice(0)) go();
    },
  };
  holds.add(hold);
  return hold;
}

let browser = null;
async function getBrowser() {
  if (!browser) {
    browser = await chromium.launch({
      executablePath: chromiumPath,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    });
  }
  return browser;
}

export async function closeBrowser() {
  if (browser) await browser.close();
  browser = null;
}

// Opens the page with `handlers` answering commands: each handler gets the arguments and
// returns the result or throws the error text. Unknown commands fail as the core would.
// `init` is a script run in the page before the page's own (to break something on purpose).
// `browser` is one the test file launched already (harness.mjs launchBrowser), to start no other.
export async function openPage({ handlers = {}, colorScheme = 'light', seen = true, viewport = { width: 1100, height: 760 }, context: reuse, init = null, browser } = {}) {
  const calls = [];
  const b = browser || await getBrowser();
  const context = reuse || await b.newContext({ colorScheme, viewport });
  if (!reuse) {
    await context.exposeBinding('__fakeCall', async (_source, cmd, args) => {
      calls.push({ cmd, args });
      const handler = context.__handlers[cmd];
      if (!handler) return { ok: false, error: `Command ${cmd} not found` };
      try {
        return { ok: true, value: (await handler(args)) ?? null };
      } catch (error) {
        return { ok: false, error: typeof error === 'string' ? error : String(error && error.message || error) };
      }
    });
    await context.addInitScript(BRIDGE_SCRIPT);
    if (seen) await context.addInitScript(() => { try { localStorage.setItem('dvl_seen', '1'); } catch {} });
    if (init) await context.addInitScript(init);
    await context.route(`${ORIGIN}/**`, (route) => {
      const file = assetFor(new URL(route.request().url()).pathname);
      route.fulfill({ status: 200, contentType: TYPES[path.extname(file)] || 'application/octet-stream', body: readFileSync(file) });
    });
  }
  context.__handlers = { ...defaultHandlers(), ...handlers };
  context.__calls = calls;
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${ORIGIN}/index.html`);
  await page.waitForFunction(() => document.getElementById('rail-standard') !== null);
  return {
    page, context, calls, errors,
    emit: (name, payload) => page.evaluate(([n, p]) => window.__fakeEmit(n, p), [name, payload]),
    // Settles once the page has run a frame after everything emitted so far: news the page
    // takes in once per frame (the watch's alerts) has been taken in by then.
    frame: () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve()))),
    // The promise of the n-th reply to `cmd` (counting from 1 since the page loaded), settled
    // once the page has taken it in: what a test awaits before it asserts that the reply
    // changed nothing.
    reply: (cmd, n) => page.waitForFunction(([c, k]) => (window.__replied[c] || 0) >= k, [cmd, n]).then(() => undefined),
    // Settles once every call of `cmd` the page has sent so far has had its reply taken in
    // (so never while the test holds one of them: release it first).
    replies: (cmd) => page.waitForFunction((c) => (window.__replied[c] || 0) >= (window.__asked[c] || 0), cmd).then(() => undefined),
    setHandler: (cmd, fn) => { context.__handlers[cmd] = fn; },
    // A handler that runs inside the page, for answers too large to pass through the binding.
    setPageHandler: (cmd, fn) => page.evaluate(([c, src]) => { window.__pageHandlers[c] = (0, eval)(`(${src})`); }, [cmd, fn.toString()]),
    // The same for a command the page asks in parts: `fn(args, member)` answers { result,
    // parts, next } (null for the handler: answered whole again).
    setPagePartsHandler: (cmd, fn) => page.evaluate(([c, src]) => {
      if (src === null) delete window.__pageParts[c]; else window.__pageParts[c] = (0, eval)(`(${src})`);
    }, [cmd, fn === null ? null : fn.toString()]),
    close: () => {
      for (const hold of [...holds]) hold.release();
      return context.close();
    },
  };
}

export const SAMPLE_RULESET = {
  name: 'Sample', source: 'custom', separator: '-',
  fields: [{ name: 'Project', kind: { type: 'text' }, case: 'upper', optional: false }],
  lowercase_ext: true, allowed_ext: [], apply_ext: [], ignore: [], transforms: [], title: null,
};

function defaultHandlers() {
  return {
    list_rulesets: () => ({ active: 'Sample', rulesets: [SAMPLE_RULESET] }),
    app_version: () => '1.0.4',
    get_close_to_tray: () => false,
    get_crash_opt_in: () => false,
    open_url: () => null,
    list_batches: () => [],
  };
}
