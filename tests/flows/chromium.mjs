// The flows' driver over headless Chromium: the packaged page from the e2e bridge with the
// real core behind it (tests/e2e/harness.mjs), behind the surface every flow is written
// against (see webkit.mjs for the same surface over the real program in WebKitGTK):
//
//   click(css) · clickText(css, text) · hover(css) · exec(fn, ...args) · waitFor(fn, options)
//   expect(fn, expected, options) · expectText(css, expected, options) · record(fn, options)
//   type(css, text) · press(key) · choose(css, value) · queueDialogAnswers(list)
//   openerLog() · invoke(command, args) · screenshot(name) · resize(width, height)
//   closeWelcome() · close()
//
// `exec`, `waitFor` and `expect` take a function that runs in the page (its source is sent,
// so it sees only its arguments). What a test asserts about the page after an action it
// waits for with `expect` or `expectText` (tests/support/expect.mjs); `exec` reads a state
// the test has already waited for. Keys are named as in KeyboardEvent.key ("Enter",
// "Escape", "End").
// What only this engine can tell (the dialogs the page asked for, console errors, refused
// HTTP requests) is offered as `extras`; a flow checks it where the engine has it.
import { test, before, after } from 'node:test';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { openApp, launchBrowser, artifactsDir } from '../e2e/harness.mjs';
import { expectState, expectText, pollPage, recordStates } from '../support/expect.mjs';

const source = (fn, args) => `(${fn}).apply(null, ${JSON.stringify(args)})`;

export function wrap(app) {
  const { page, bridge } = app;
  const refused = [];
  page.on('response', (r) => { if (r.status() === 422) refused.push(decodeURIComponent(r.url().split('/').pop())); });
  const driver = {
    engine: 'chromium',
    dataHome: bridge.dataHome,
    dataDir: bridge.dataDir,
    click: (css) => page.click(css),
    async clickText(css, text) {
      const index = await driver.exec((s, t) => [...document.querySelectorAll(s)].findIndex((e) => e.textContent.includes(t)), css, text);
      if (index < 0) throw new Error(`no ${css} with the text ${JSON.stringify(text)}`);
      await page.locator(css).nth(index).click();
    },
    hover: (css) => page.hover(css),
    exec: (fn, ...args) => page.evaluate(source(fn, args)),
    // Polls `fn` in the page on each frame until it returns a truthy value; returns it (an
    // element comes back as true).
    waitFor: (fn, options) => pollPage(page, fn, options),
    expect: (fn, expected, options) => expectState(driver, fn, expected, options),
    expectText: (css, expected, options) => expectText(driver, css, expected, options),
    record: (fn, options) => recordStates(driver, fn, options),
    type: (css, text) => page.fill(css, text),
    press: (key) => page.keyboard.press(key),
    choose: (css, value) => page.selectOption(css, value).then(() => undefined),
    queueDialogAnswers: (list) => bridge.queueDialogAnswers(list),
    openerLog: () => bridge.openerLog(),
    invoke: (command, args) => bridge.invoke(command, args),
    async screenshot(name) {
      mkdirSync(artifactsDir, { recursive: true });
      await page.screenshot({ path: path.join(artifactsDir, `chromium-${name}.png`) });
    },
    resize: (width, height) => page.setViewportSize({ width, height }),
    async closeWelcome() {
      await driver.waitFor(() => document.getElementById('rail-standard')?.options.length > 0, { what: 'the page to load' });
      if (await driver.exec(() => !document.getElementById('onboard-overlay').hidden)) await page.click('#onboard-close');
    },
    close: () => app.close(),
    extras: {
      page,
      dialogRequests: () => bridge.dialogRequests(),
      consoleErrors: () => [...app.consoleErrors],
      // The commands the bridge refused (HTTP 422), by name, in order.
      refusedCommands: () => [...refused],
    },
  };
  return driver;
}

// Registers each flow as a test of this file, every one with an app of its own (its own
// bridge, data folder and browser context) in one shared browser.
export function runFlows(flows) {
  let shared;
  before(async () => { shared = await launchBrowser(); });
  after(async () => { await shared?.close(); });
  const open = async (options = {}) => wrap(await openApp({ ...options, browser: shared }));
  for (const flow of flows) test(flow.name, () => flow.run(open));
}
