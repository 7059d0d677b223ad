// The dialogs keep the keyboard in WebKitGTK: Shift+Tab from a dialog's first control goes
// round to its last, never to the links of the page behind. WebKitGTK reports Shift+Tab from
// the X server (ISO_Left_Tab) with the key "Unidentified" and the code "Tab"; WebDriver's own
// key events may not, so both the event as X delivers it and WebDriver's Shift+Tab are sent.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openProgram } from './driver.mjs';

let app;
before(async () => {
  app = await openProgram();
  await app.closeWelcome();
});
after(async () => { await app?.close(); });

const SHIFT = '\uE008';
const TAB = '\uE004';

// Focuses the dialog's first control, sends Shift+Tab as X delivers it, and answers where the
// focus went: whether it stayed in the panel and whether it went to the panel's last control.
function unidentifiedShiftTab(panelCss) {
  return app.exec((css) => {
    const panel = document.querySelector(css);
    const shown = [...panel.querySelectorAll('a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])')]
      .filter((n) => !n.closest('[hidden]') && n.getClientRects().length > 0);
    shown[0].focus();
    const event = new KeyboardEvent('keydown', { key: 'Unidentified', code: 'Tab', shiftKey: true, bubbles: true, cancelable: true });
    document.activeElement.dispatchEvent(event);
    return { prevented: event.defaultPrevented, inside: panel.contains(document.activeElement), onLast: document.activeElement === shown[shown.length - 1] };
  }, panelCss);
}

const DIALOGS = [
  { name: 'Settings', open: () => app.click('#settings-open'), overlay: '#settings-overlay', panel: '#settings-overlay .modal' },
  { name: 'Audit setup', open: () => app.click('#rc-standard-edit'), overlay: '#config-overlay', panel: '#config-overlay .modal' },
  { name: 'Keyboard shortcuts', open: () => app.exec(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: '?', bubbles: true }))), overlay: '#shortcuts-overlay', panel: '#shortcuts-overlay' },
];

for (const dialog of DIALOGS) {
  test(`Shift+Tab keeps the focus inside ${dialog.name}`, async () => {
    await dialog.open();
    await app.waitFor((css) => !document.querySelector(css).hidden, { args: [dialog.overlay], what: `${dialog.name} to open` });
    assert.deepEqual(await unidentifiedShiftTab(dialog.panel), { prevented: true, inside: true, onLast: true });
    // WebDriver's Shift+Tab, from the first control: the focus stays in the dialog too.
    await app.exec((css) => {
      const panel = document.querySelector(css);
      [...panel.querySelectorAll('button:not([disabled])')].find((n) => n.getClientRects().length > 0).focus();
    }, dialog.panel);
    await app.pressChord([SHIFT, TAB]);
    assert.equal(await app.exec((css) => document.querySelector(css).contains(document.activeElement), dialog.panel), true);
    await app.press('\uE00C');
    await app.waitFor((css) => document.querySelector(css).hidden, { args: [dialog.overlay], what: `${dialog.name} to close` });
  });
}
