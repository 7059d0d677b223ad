// The real desktop program driven through WebDriver, in the engine users run (WebKitGTK).
//
//   import { openProgram } from './driver.mjs';
//   const app = await openProgram();              // fresh XDG_DATA_HOME, driver, program
//   try {
//     app.queueDialogAnswers(['/tmp/x']);         // what the next file dialogs answer
//     await app.click('#audit-choose');
//     await app.waitFor(() => document.getElementById('app-status').textContent === 'Done.');
//   } finally {
//     await app.close();
//   }
//
// WebKitWebDriver starts build/dravolint --automation, which hands the driver its own main
// web view: the packaged page on its own origin, the real bridge, the real core. Needs a
// display and a session bus (test.sh runs this suite under xvfb-run and dbus-run-session).
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { repoRoot, buildDir, artifactsDir } from '../support/paths.mjs';

export { repoRoot, buildDir, artifactsDir };
export const program = path.join(buildDir, 'dravolint');
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export function freshFolder(prefix = 'dv-webkit-') {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

class WebDriverError extends Error {}

// `signal` ends the wait for an answer early: by itself it lasts as long as the connection
// may stay silent, five minutes.
async function request(base, method, route, body, signal) {
  const res = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal,
  });
  const reply = await res.json();
  if (!res.ok) {
    const v = reply.value || {};
    throw new WebDriverError(`${method} ${route}: ${v.error} ${v.message || ''}`.trim());
  }
  return reply.value;
}

// Starts the driver and a session on the program with a fresh data folder, and waits for the
// program's first load: its core and both of the engine's processes start, and the compositor
// compiles Mesa's shaders, about 3 s of processor time that a machine busy with the other
// suites may spread over a minute or more. `loadWithin` (ms) is the time that load has, the
// session's start included: WebKitWebDriver waits for a program that ended as it started, and
// a script in a page whose process does not answer waits, each as long as the connection
// lasts. A load that fails says what the window showed and what the program wrote.
// `program` is the program the driver starts (the build's by default).
export async function openProgram({ dataHome, program: binary = program, loadWithin = 180000 } = {}) {
  if (!existsSync(binary)) throw new Error(`no desktop program at ${binary}; build it first`);
  const ownsData = !dataHome;
  const home = dataHome || freshFolder('dv-webkit-data-');
  const answers = path.join(home, 'dialog-answers.jsonl');
  const openerLog = path.join(home, 'opener-log.jsonl');
  writeFileSync(answers, '');
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      // Under the virtual X server the only GL is Mesa's software rasteriser, and the engine's
      // GPU painting thread has crashed the page's process on it (a segfault in swrast_dri.so,
      // on a busy machine). Without that thread the engine paints the page's tiles with the
      // processor and still composites them through GL. On a display with a GPU driver the
      // program paints as it always does.
      WEBKIT_SKIA_GPU_PAINTING_THREADS: '0',
      ...process.env,
      XDG_DATA_HOME: home,
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
    },
    stdio: ['ignore', 'ignore', 'pipe'],
    // Its own process group, so the program it starts goes with it.
    detached: true,
  });
  let driverLog = '';
  let programText = '';
  driver.stderr.on('data', (c) => {
    driverLog = (driverLog + c).slice(-4000);
    programText = (programText + c).slice(-262144);
  });
  const stopDriver = async () => {
    const gone = driver.exitCode !== null || driver.signalCode !== null;
    const exited = gone ? null : new Promise((r) => driver.once('exit', r));
    try {
      process.kill(-driver.pid, 'SIGKILL');
    } catch {
      // The group has ended already.
    }
    await exited;
    if (ownsData) rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  };
  const loadedBy = Date.now() + loadWithin;
  const whileLoading = () => AbortSignal.timeout(Math.max(1, loadedBy - Date.now()));
  // What the driver and the program wrote, for a failure before the page loaded.
  const written = () => `the driver and the program wrote:\n${programText.slice(-3000)}`;
  let session;
  try {
    for (let i = 0; ; i += 1) {
      try {
        const status = await request(base, 'GET', '/status');
        if (status.ready) break;
      } catch (e) {
        if (i > 100) throw new Error(`WebKitWebDriver did not start: ${e.message}\n${driverLog}`);
      }
      await sleep(100);
    }
    const created = await request(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation', `--dialog-answers=${answers}`, `--opener-log=${openerLog}`] },
        },
      },
    }, whileLoading());
    session = `/session/${created.sessionId}`;
  } catch (e) {
    const why = e.name === 'TimeoutError' ? `no session within ${loadWithin / 1000} s` : e.message;
    const failure = new Error(`the program did not start for the page to load (${why}); ${written()}`);
    await stopDriver();
    throw failure;
  }
  const call = (method, route, body, signal) => request(base, method, session + route, body, signal);

  // Clicks the element `findId` answers, asking again while the driver finds it out of view;
  // a click still refused after 10 s fails with where the element stood.
  const clickWhenInView = async (findId, what) => {
    const end = Date.now() + 10000;
    for (;;) {
      const id = await findId();
      try {
        await call('POST', `/element/${id}/click`, {});
        return;
      } catch (e) {
        if (!(e instanceof WebDriverError) || !/element not interactable/.test(e.message)) throw e;
        if (Date.now() > end) {
          const where = await app.exec((el) => {
            const box = (el.closest('select') || el).getBoundingClientRect();
            const x = box.left + box.width / 2;
            const y = box.top + box.height / 2;
            const top = document.elementFromPoint(x, y);
            return `its box ${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}×${Math.round(box.height)} in a ${innerWidth}×${innerHeight} window, `
              + `at its centre ${top ? `${top.tagName.toLowerCase()}${top.id ? `#${top.id}` : ''}` : 'nothing'}`;
          }, { [ELEMENT]: id }).catch((error) => `unknown (${error.message})`);
          throw new WebDriverError(`${e.message}: ${what}, ${where}`);
        }
        await sleep(50);
      }
    }
  };

  const app = {
    dataHome: home,
    dataDir: path.join(home, 'app.dravolint.desktop'),
    // The page's own processes (WebKitWebProcess) of this program: the driver starts it in
    // the driver's process group, and the engine starts them there too.
    // What the driver and the program it started wrote to their error output (its last 256 KB).
    programLog: () => programText,
    processGroup: driver.pid,
    pageProcesses: () => {
      try {
        return execFileSync('pgrep', ['-g', String(driver.pid), '-x', 'WebKitWebProces'], { encoding: 'utf8' })
          .split('\n').filter(Boolean).map(Number);
      } catch {
        return [];  // pgrep answers 1 when none is there
      }
    },
    // Runs `fn` (a function or its source) in the page with `args`; returns its value.
    exec: (fn, ...args) => call('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args }),
    // The same for a function returning a promise.
    execAsync: (fn, ...args) => call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
          .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`,
      args,
    }).then((r) => { if (!r.ok) throw new Error(r.e); return r.v; }),
    // Polls `fn` in the page until it returns a truthy value; returns that value. What a test
    // asserts about the page after an action it waits for (tests/support/expect.mjs takes this
    // driver as its engine).
    async waitFor(fn, { timeout = 30000, args = [], what = String(fn) } = {}) {
      const end = Date.now() + timeout;
      for (;;) {
        const v = await app.exec(fn, ...args);
        if (v) return v;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await sleep(50);
      }
    },
    async find(css) {
      const found = await call('POST', '/element', { using: 'css selector', value: css });
      if (!found || !found[ELEMENT]) throw new Error(`no element ${css}: ${JSON.stringify(found)}`);
      return found[ELEMENT];
    },
    // A real click at the element's centre, as a user's pointer would. WebKitWebDriver scrolls
    // the element into view and refuses at once when the layout has not yet put it there
    // ("element not interactable"), where WebDriver asks a driver to wait for it; so the click
    // is asked again until the element takes it or the time is up. A refused click clicks
    // nothing, so asking again never clicks twice.
    async click(css) {
      await clickWhenInView(() => app.find(css), css);
    },
    // The pointer moved onto the element's centre and left resting there, as a user's would.
    async hover(css) {
      const id = await app.find(css);
      await call('POST', '/actions', {
        actions: [{
          type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 0, origin: { [ELEMENT]: id }, x: 0, y: 0 }],
        }],
      });
    },
    // A real click on the first element matching `css` whose text includes `text`.
    async clickText(css, text) {
      const index = await app.exec((s, t) => [...document.querySelectorAll(s)].findIndex((e) => e.textContent.includes(t)), css, text);
      if (index < 0) throw new Error(`no ${css} with the text ${JSON.stringify(text)}`);
      await clickWhenInView(async () => {
        const found = await call('POST', '/elements', { using: 'css selector', value: css });
        if (!found[index]) throw new Error(`no ${css} with the text ${JSON.stringify(text)}`);
        return found[index][ELEMENT];
      }, `${css} "${text}"`);
    },
    // Picks an option of a <select> as a user would: a click on the option itself.
    choose: (css, value) => app.click(`${css} option[value="${value}"]`),
    // Types into a field after what it holds (WebDriver key codes allowed: \uE00C is Escape).
    async keys(css, text) {
      const id = await app.find(css);
      await call('POST', `/element/${id}/value`, { text });
    },
    // One key pressed and released wherever the focus is (a WebDriver key code: \uE00C is Escape).
    press: (key) => call('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
    }),
    // Sizes the window (its outer size, as the window manager gives it).
    setWindowSize: (width, height) => call('POST', '/window/rect', { width, height }),
    // Keys held together and released in reverse order (Shift+Tab: [\uE008, \uE004]).
    pressChord: (keys) => call('POST', '/actions', {
      actions: [{
        type: 'key', id: 'keyboard',
        actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))],
      }],
    }),
    // Clears a field and types into it, key by key.
    async type(css, text) {
      const id = await app.find(css);
      await call('POST', `/element/${id}/clear`, {});
      if (text !== '') await call('POST', `/element/${id}/value`, { text });
    },
    // A fresh data folder opens on the first-run welcome; close it.
    async closeWelcome() {
      if (await app.exec(() => !document.getElementById('onboard-overlay').hidden)) await app.click('#onboard-close');
    },
    invoke: (command, args = {}) => app.execAsync((c, a) => window.__DRAVOLINT__.invoke(c, a), command, args),
    // What the page asked to open or reveal: [{op, target}].
    openerLog: () => (existsSync(openerLog) ? readFileSync(openerLog, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []),
    queueDialogAnswers(list) {
      for (const a of list) appendFileSync(answers, `${JSON.stringify(a)}\n`);
    },
    // WebKitGTK's screenshot is the last frame the window presented, and on a busy machine
    // the page may not have rendered one since the DOM changed: wait for two frames first.
    async screenshot(name) {
      await app.execAsync(() => new Promise((resolve) => {
        setTimeout(resolve, 10000);  // a cap, not a wait: a window that draws no frames still gets its picture
        requestAnimationFrame(() => requestAnimationFrame(resolve));
      }));
      mkdirSync(artifactsDir, { recursive: true });
      const png = await call('GET', '/screenshot');
      writeFileSync(path.join(artifactsDir, `webkit-${name}.png`), Buffer.from(png, 'base64'));
    },
    async close() {
      try {
        await call('DELETE', '');
      } catch {
        // The program may already have gone with its window.
      }
      await stopDriver();
    },
  };
  // Each script in the page waits no longer than the load may take, and the window's text is
  // asked for once more, for 10 s at most; the program is then ended without a word to its
  // session, which waits on the page as well.
  const inPage = (fn, signal) => call('POST', '/execute/sync', { script: `return (${fn})();`, args: [] }, signal);
  const loaded = () => Boolean(window.__DRAVOLINT__) && document.readyState === 'complete'
    && document.getElementById('rail-standard')?.options.length > 0;
  try {
    while (!(await inPage(loaded, whileLoading()))) {
      await sleep(50);
      if (Date.now() > loadedBy) throw new Error('timed out waiting for the page to load');
    }
  } catch (e) {
    const why = e.name === 'TimeoutError'
      ? `timed out waiting for the page to load: a script in it had no answer within ${loadWithin / 1000} s`
      : e.message.replace(/^(?!timed out)/, 'while waiting for the page to load, ');
    const shown = await inPage(() => `${document.URL} (${document.readyState}): ${document.body?.innerText.slice(0, 300) ?? ''}`,
      AbortSignal.timeout(10000)).catch((error) => `unknown (${error.message})`);
    const failure = new Error(`${why}; the window showed ${shown}; ${written()}`);
    await stopDriver();
    throw failure;
  }
  return app;
}
