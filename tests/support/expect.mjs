// Waiting for the state a test means. After a click or a key the page may not have drawn its
// answer yet: the core answers on threads of its own, an event and a reply race, a list is
// drawn again once its command answers. So a page test never reads the page once after an
// action and asserts on what it found; it says what it expects and waits until the page
// shows it, and fails only when the wait runs out, naming what the page showed last.
//
//   await expectState(engine, () => document.getElementById('app-status').textContent, 'Done.');
//   await expectState(engine, (s) => document.querySelectorAll(s).length, 2, { args: ['#list .row'] });
//   await expectState(engine, () => document.title, /^Dravolint/);   // a RegExp matches a text
//
// `engine` is the page's driver: `waitFor(fn, { args, what, timeout })` polls a function
// (or its source) in the page until it returns a truthy value and rejects with "timed out
// waiting for …"; `exec(fn, ...args)` runs it once. The expected value is compared as JSON
// (a RegExp is matched against a text), in the page, on each poll; a poll on which `fn` throws
// counts as not yet, and the read after a wait that ran out shows the error.
import assert from 'node:assert/strict';

// The probe sent to the page: `fn`'s value, when it is the one expected, else nothing.
function probe(fn) {
  return `(want, args) => {
    let v;
    // A state not yet drawn may lack what \`fn\` reads: that is not yet the state, not a fault.
    try { v = (${fn}).apply(null, args); } catch { return null; }
    const ok = want.re !== undefined
      ? typeof v === 'string' && new RegExp(want.re, want.flags).test(v)
      : JSON.stringify(v === undefined ? null : v) === want.json;
    return ok ? { v } : null;
  }`;
}

export async function expectState(engine, fn, expected, { args = [], what = String(fn), timeout } = {}) {
  const re = expected instanceof RegExp;
  const want = re ? { re: expected.source, flags: expected.flags } : { json: JSON.stringify(expected === undefined ? null : expected) };
  try {
    const found = await engine.waitFor(probe(fn), { args: [want, args], what, ...(timeout ? { timeout } : {}) });
    return found.v;
  } catch (error) {
    if (!/^timed out waiting for /.test(error?.message)) throw error;
  }
  // The wait ran out: the assertion names what the page showed instead.
  const last = await engine.exec(fn, ...args);
  if (re) assert.match(last, expected, `${what}: never matched`);
  else assert.deepEqual(last, expected, `${what}: never came`);
  return last;
}

// The text of the first element matching `css` (null when there is none), once it is `expected`.
export function expectText(engine, css, expected, { what = `the text of ${css}`, timeout } = {}) {
  return expectState(engine, (s) => document.querySelector(s)?.textContent ?? null, expected, { args: [css], what, timeout });
}

// Polls `fn` in a Playwright page on each frame until it returns a truthy value; returns it
// (an element comes back as true). The packaged page's policy forbids eval, so the poll is
// one evaluation of its own rather than Playwright's waitForFunction over a string.
export async function pollPage(page, fn, { timeout = 30000, args = [], what = String(fn) } = {}) {
  const found = await page.evaluate(`new Promise((resolve, reject) => {
    const end = Date.now() + ${Number(timeout)};
    const tick = () => {
      let v;
      try { v = (${fn}).apply(null, ${JSON.stringify(args)}); } catch (e) { reject(e); return; }
      if (v) resolve({ v: v instanceof Node ? true : v });
      else if (Date.now() > end) resolve(null);
      else requestAnimationFrame(tick);
    };
    tick();
  })`);
  if (!found) throw new Error(`timed out waiting for ${what}`);
  return found.v;
}

// A Playwright page as an engine for expectState.
export function pageEngine(page) {
  return {
    waitFor: (fn, options) => pollPage(page, fn, options),
    exec: (fn, ...args) => page.evaluate(`(${fn}).apply(null, ${JSON.stringify(args)})`),
  };
}

// The same for a Playwright page: expectState and expectText with the page as the engine.
export const expectPageState = (page, fn, expected, options) => expectState(pageEngine(page), fn, expected, options);
export const expectPageText = (page, css, expected, options) => expectText(pageEngine(page), css, expected, options);

// Records every text the element `css` shows from now on (a MutationObserver in the page sees
// each one, drawn or not), for a line that clears itself after a while, such as a success
// note: a busy machine may clear it before a poll looks, so the test waits for the line to
// have said it. Call it before the action: what the line shows already is not recorded, and a
// text written again is recorded again, so an earlier note of the same words never answers
// for the action's own. `said(expected)` waits for a text that is `expected` (a RegExp
// matches) and returns it; a wait that runs out names every text the line showed.
export async function recordTexts(page, css) {
  const key = `__texts${Math.random().toString(36).slice(2)}`;
  await page.evaluate(([s, k]) => {
    window[k] = [];
    let last = document.querySelector(s)?.textContent ?? '';
    new MutationObserver((records) => {
      const line = document.querySelector(s);
      const t = line?.textContent ?? '';
      const written = line && records.some((r) => line.contains(r.target));
      if (t !== last || written) {
        last = t;
        if (t) window[k].push(t);
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  }, [css, key]);
  return {
    async said(expected, { what = `${css} to say ${expected}`, timeout } = {}) {
      const want = expected instanceof RegExp ? { re: expected.source, flags: expected.flags } : { is: expected };
      const fn = `(k, want) => window[k].find((t) => (want.re !== undefined ? new RegExp(want.re, want.flags).test(t) : t === want.is))`;
      try {
        return await pollPage(page, fn, { args: [key, want], what, ...(timeout ? { timeout } : {}) });
      } catch (error) {
        if (!/^timed out waiting for /.test(error?.message)) throw error;
        const shown = await page.evaluate((k) => window[k], key);
        assert.fail(`${what}: it said ${shown.length ? shown.map((t) => JSON.stringify(t)).join(', ') : 'nothing'}`);
      }
      return undefined;
    },
  };
}

// Records, from now on, every value `fn(...args)` takes as the page changes (a MutationObserver
// in the page runs it on each change, drawn or not), for a state that stands only a while (a
// row's flash): a busy machine may end it before a poll looks, so the test waits for the page
// to have been in it. Call it before the action; `saw(expected)` waits until one of the values
// was `expected` (as JSON). `engine` is as for expectState.
export async function recordStates(engine, fn, { args = [] } = {}) {
  const key = `__states${Math.random().toString(36).slice(2)}`;
  await engine.exec(`(k, args) => {
    window[k] = [];
    const note = () => {
      let v;
      try { v = (${fn}).apply(null, args); } catch { return; }
      const j = JSON.stringify(v === undefined ? null : v);
      if (window[k][window[k].length - 1] !== j) window[k].push(j);
    };
    note();
    new MutationObserver(note).observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
    return true;
  }`, key, args);
  return {
    async saw(expected, { what = `the page to have shown ${JSON.stringify(expected)}`, timeout } = {}) {
      const want = JSON.stringify(expected === undefined ? null : expected);
      try {
        await engine.waitFor('(k, j) => window[k].includes(j)', { args: [key, want], what, ...(timeout ? { timeout } : {}) });
      } catch (error) {
        if (!/^timed out waiting for /.test(error?.message)) throw error;
        const shown = await engine.exec('(k) => window[k]', key);
        assert.fail(`${what}: the page showed ${shown.join(', ')}`);
      }
    },
  };
}
