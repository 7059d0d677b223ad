// The flows' driver over the real program in WebKitGTK (tests/webkit/driver.mjs), behind the
// same surface as chromium.mjs: click, clickText, hover, exec, waitFor, expect, expectText, record,
// type, press, choose, queueDialogAnswers, openerLog, invoke, screenshot, resize,
// closeWelcome, close. This engine has no `extras`.
import { test } from 'node:test';
import { openProgram } from '../webkit/driver.mjs';
import { expectState, expectText, recordStates } from '../support/expect.mjs';

// KeyboardEvent.key names as WebDriver key codes.
const KEYS = {
  Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', Home: '\uE011', End: '\uE010',
  ArrowUp: '\uE013', ArrowDown: '\uE015', ArrowLeft: '\uE012', ArrowRight: '\uE014',
  Control: '\uE009', Shift: '\uE008', Alt: '\uE00A',
};

function code(key) {
  if (!KEYS[key] && key.length !== 1) throw new Error(`no WebDriver code for the key ${key}`);
  return KEYS[key] || key;
}

export function wrap(app) {
  const driver = {
    engine: 'webkit',
    dataHome: app.dataHome,
    dataDir: app.dataDir,
    click: (css) => app.click(css),
    clickText: (css, text) => app.clickText(css, text),
    hover: (css) => app.hover(css),
    exec: (fn, ...args) => app.execAsync(fn, ...args),
    waitFor: (fn, options) => app.waitFor(fn, options),
    expect: (fn, expected, options) => expectState(driver, fn, expected, options),
    expectText: (css, expected, options) => expectText(driver, css, expected, options),
    record: (fn, options) => recordStates(driver, fn, options),
    // WebDriver's clear fires no input event, so a field emptied by it alone would leave a
    // page that listens for input unaware: an empty text is typed as a key and Backspace.
    async type(css, text) {
      await app.type(css, text);
      if (text === '') {
        await app.keys(css, 'x');
        await app.press('\uE003');
      }
    },
    // One key, or keys held together as Playwright names them ("Control+4").
    press(key) {
      const codes = key.length > 1 && key.includes('+') ? key.split('+').map(code) : [code(key)];
      return codes.length === 1 ? app.press(codes[0]) : app.pressChord(codes);
    },
    choose: (css, value) => app.choose(css, value),
    queueDialogAnswers: async (list) => app.queueDialogAnswers(list),
    openerLog: async () => app.openerLog(),
    invoke: (command, args) => app.invoke(command, args),
    screenshot: (name) => app.screenshot(name),
    resize: (width, height) => app.setWindowSize(width, height),
    closeWelcome: () => app.closeWelcome(),
    close: () => app.close(),
    extras: {},
  };
  return driver;
}

// Registers each flow as a test of this file, every one with a program of its own (its own
// driver session and data folder).
export function runFlows(flows) {
  const open = async (options = {}) => wrap(await openProgram({ dataHome: options.dataHome }));
  for (const flow of flows) test(flow.name, () => flow.run(open));
}
