// The page at an office laptop's window, 960×720, in both themes, for any view's flow: set the
// size, run a check in light then dark, and assert no control cuts its text short.
//
//   await at960(app);
//   await inEachTheme(app, async (theme) => {
//     await assertNothingCut(app, '#view-reorg', 'Reorganize');
//     await app.screenshot(`reorganise-960-${theme}`);
//   });
import assert from 'node:assert/strict';

export const WIDTH = 960;
export const HEIGHT = 720;

export async function at960(app) {
  await app.resize(WIDTH, HEIGHT);
  await app.waitFor((w) => window.innerWidth <= w, { args: [WIDTH], what: 'the window to take its size' });
}

// Runs `fn(theme)` with the page in the light theme, then the dark; leaves it light. The
// toggle pins the theme, so the machine's own preference does not decide what is checked.
export async function inEachTheme(app, fn) {
  for (const theme of ['light', 'dark']) {
    await setTheme(app, theme);
    await fn(theme);
  }
  await setTheme(app, 'light');
}

async function setTheme(app, theme) {
  await app.exec((t) => {
    if ((document.documentElement.dataset.theme === 'dark' ? 'dark' : 'light') !== t) document.getElementById('theme-toggle').click();
  }, theme);
  await app.waitFor((t) => (document.documentElement.dataset.theme === 'dark' ? 'dark' : 'light') === t, { args: [theme], what: `the ${theme} theme` });
}

// Every shown control under `css` whose text does not fit: an input or an element of text
// whose content is wider than its box, or a select whose chosen option is wider than it.
// Text cut on purpose with an ellipsis and its whole text as the tooltip (a long folder path)
// is fine. Runs in the page: it sees only its argument.
export function clippedIn(css) {
  const canvas = document.createElement('canvas').getContext('2d');
  const out = [];
  for (const root of document.querySelectorAll(css)) {
    for (const n of root.querySelectorAll('input[type="text"], input[type="number"], input[type="search"], select, span, b, label, button, p, div, a, li, summary, h1, h2, h3, td, th')) {
      if (n.closest('[hidden]') || n.getClientRects().length === 0) continue;
      const style = getComputedStyle(n);
      if (style.visibility === 'hidden' || style.opacity === '0') continue;
      // Text for assistive technology only, drawn nowhere (the visually-hidden pattern).
      if (n.clientWidth <= 1 && n.clientHeight <= 1) continue;
      if (style.textOverflow === 'ellipsis' && n.title && n.title.includes(n.textContent.replace(/…$/, ''))) continue;
      if (n.tagName === 'SELECT') {
        const option = n.options[n.selectedIndex];
        if (!option) continue;
        canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        // The page draws every drop-down's chevron inside its right padding.
        const room = n.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        if (canvas.measureText(option.text).width > room) out.push(`select “${option.text}”`);
        continue;
      }
      // A box is judged by the text it holds: its own, or a run of inline pieces (a name drawn
      // in coloured parts). A box of boxes is judged by its children, so an unseen select laid
      // over a face does not count as the face's text.
      const holdsText = [...n.childNodes].some((c) => c.nodeType === Node.TEXT_NODE && c.data.trim())
        || (n.children.length > 0 && n.textContent.trim() !== ''
          && [...n.children].every((c) => getComputedStyle(c).display.startsWith('inline') && !['SELECT', 'INPUT'].includes(c.tagName)));
      if (!holdsText && n.tagName !== 'INPUT' && n.tagName !== 'BUTTON') continue;
      if (n.scrollWidth > n.clientWidth + 1 && n.clientWidth > 0 && style.overflowX !== 'visible') {
        const id = n.id ? `#${n.id}` : '';
        out.push(`${n.tagName.toLowerCase()}${id}.${n.className} “${(n.value ?? n.textContent).slice(0, 40)}”`);
      } else if (n.tagName === 'INPUT' && n.scrollWidth > n.clientWidth + 1) {
        out.push(`input.${n.className} “${n.value}”`);
      }
    }
  }
  return out;
}

export async function assertNothingCut(app, css, what = css) {
  assert.deepEqual(await app.exec(clippedIn, css), [], `${what}: controls that cut their text short`);
}

// Every shown element matching `css` whose text is not wholly drawn: wider or taller than its
// box, whether it is cut with an ellipsis or not. For text that must read whole where it
// stands (a destination, a reason, the footer), which a tooltip does not excuse. Runs in the
// page: it sees only its argument.
export function cutShort(css) {
  return [...document.querySelectorAll(css)].filter((n) => {
    if (n.closest('[hidden]') || n.getClientRects().length === 0) return false;
    const style = getComputedStyle(n);
    const wide = n.scrollWidth > n.clientWidth + 1 && style.overflowX !== 'visible';
    const tall = n.scrollHeight > n.clientHeight + 1 && style.overflowY !== 'visible';
    return wide || tall;
  }).map((n) => `${n.tagName.toLowerCase()}${n.id ? `#${n.id}` : ''}.${n.className} “${n.textContent.slice(0, 60)}” (${n.scrollWidth}×${n.scrollHeight} in ${n.clientWidth}×${n.clientHeight})`);
}

export async function assertShownWhole(app, css, what = css) {
  assert.deepEqual(await app.exec(cutShort, css), [], `${what}: text not wholly shown`);
}

// No shown box scrolls sideways: a scroller (or the page itself) whose content is wider than it
// gets a horizontal scrollbar, which at 960 px means something did not fit.
export async function assertNoSidewaysScroll(app) {
  const wide = await app.exec(() => [document.scrollingElement, ...document.querySelectorAll('body *')].filter((n) => {
    if (!n || n.getClientRects().length === 0 || n.closest('[hidden]')) return false;
    const x = getComputedStyle(n).overflowX;
    const scrolls = n === document.scrollingElement || x === 'auto' || x === 'scroll';
    return scrolls && n.scrollWidth > n.clientWidth + 1;
  }).map((n) => `${n.tagName.toLowerCase()}${n.id ? `#${n.id}` : ''}.${n.className} (${n.scrollWidth} > ${n.clientWidth})`));
  assert.deepEqual(wide, [], 'boxes that scroll sideways');
}

// The view fills the window and `css` is its one scroller: neither the page nor the canvas
// scrolls while the list does, with room for rows.
export async function assertOneScroller(app, css, what = css) {
  const got = await app.exec((s) => {
    const still = (box) => box.scrollHeight <= box.clientHeight + 1;
    const list = document.querySelector(s);
    return {
      pageStill: still(document.scrollingElement),
      canvasStill: still(document.getElementById('canvas')),
      listScrolls: list.scrollHeight > list.clientHeight + 1,
      listRoom: list.clientHeight >= 360 || list.clientHeight,
    };
  }, css);
  assert.deepEqual(got, { pageStill: true, canvasStill: true, listScrolls: true, listRoom: true }, `${what}: one scroller, with room for rows`);
}

// The shown children of `css` stand on one line: every one's vertical extent overlaps every
// other's, so none has wrapped below the rest.
export async function assertOneLine(app, css, what = css) {
  const got = await app.exec((s) => {
    const line = document.querySelector(s);
    const boxes = [...line.children].filter((n) => n.getClientRects().length > 0).map((n) => n.getBoundingClientRect());
    return {
      items: boxes.length,
      oneLine: Math.max(...boxes.map((b) => b.top)) < Math.min(...boxes.map((b) => b.bottom)),
      widths: `${boxes.map((b) => Math.round(b.width)).join(' + ')} in ${line.clientWidth}`,
    };
  }, css);
  assert.ok(got.items > 1, `${what}: the line has items`);
  assert.equal(got.oneLine, true, `${what}: on one line (widths ${got.widths})`);
}

// A message drawn as a headline of one line over its detail in plain text: the headline's
// text lays out on a single line, and the detail is not bold.
export async function assertHeadlineOverPlainDetail(app, headCss, detailCss, what = headCss) {
  const got = await app.exec((h, d) => {
    const head = document.querySelector(h);
    const range = document.createRange();
    if (head) range.selectNodeContents(head);
    const tops = new Set(head ? [...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)) : []);
    const detail = document.querySelector(d);
    return {
      headLines: tops.size,
      detailShown: Boolean(detail) && detail.getClientRects().length > 0 && detail.textContent.trim() !== '',
      detailWeight: detail ? Number(getComputedStyle(detail).fontWeight) : 0,
    };
  }, headCss, detailCss);
  assert.deepEqual(got, { headLines: 1, detailShown: true, detailWeight: 400 }, `${what}: a one-line headline over plain detail`);
}

// How far the text of the element at `css` stands out from the background drawn behind it:
// the WCAG contrast ratio of its computed colours, a see-through background laid over the
// ones beneath it. Runs in the page: it sees only its argument.
export function contrastOf(css) {
  const node = document.querySelector(css);
  const parse = (text) => {
    const v = (text.match(/[\d.]+/g) || []).map(Number);
    if (!/^rgba?\(/.test(text) || v.length < 3) throw new Error(`a colour this check cannot read: ${text}`);
    return { r: v[0], g: v[1], b: v[2], a: v.length > 3 ? v[3] : 1 };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a), b: top.b * top.a + under.b * (1 - top.a), a: 1,
  });
  const layers = [];
  for (let n = node; n; n = n.parentElement) {
    const c = parse(getComputedStyle(n).backgroundColor);
    if (c.a > 0) layers.push(c);
    if (c.a >= 1) break;
  }
  let back = { r: 255, g: 255, b: 255, a: 1 };
  for (const layer of layers.reverse()) back = over(layer, back);
  const text = over(parse(getComputedStyle(node).color), back);
  const channel = (v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; };
  const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  const [light, dark] = [luminance(text), luminance(back)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// Every text shown under `css` that reads against what is drawn behind it at under 4.5:1 (a
// glyph with no letter or digit, an arrow or a tick, under 3:1), as "what “text” 3.06:1". Each
// text is measured as the page paints it: its colour over its element's background, each
// ancestor's background beneath, and every opacity on the way (a dimmed row dims its text and
// its background together, over what lies under the row), the page's white at the bottom.
// The value of a text field counts as text. A disabled control, which takes no action, and a
// text that is not drawn (hidden, out of the layout, or faded to nothing) are left out. Runs
// in the page: it sees only its argument.
export function unreadableTexts(css) {
  const parse = (text) => {
    const v = (text.match(/[\d.]+/g) || []).map(Number);
    if (!/^rgba?\(/.test(text) || v.length < 3) throw new Error(`a colour this check cannot read: ${text}`);
    const a = v.length > 3 ? v[3] : 1;
    return { r: v[0] * a, g: v[1] * a, b: v[2] * a, a };  // premultiplied by its alpha
  };
  const over = (top, under) => ({
    r: top.r + under.r * (1 - top.a), g: top.g + under.g * (1 - top.a), b: top.b + under.b * (1 - top.a), a: top.a + under.a * (1 - top.a),
  });
  const fade = (c, o) => ({ r: c.r * o, g: c.g * o, b: c.b * o, a: c.a * o });
  // The colour at one point of `node`'s box, `drawn` (or nothing) over its background, up
  // through every ancestor to the page.
  const painted = (node, drawn) => {
    let c = drawn;
    let shown = 1;
    for (let n = node; n; n = n.parentElement) {
      const style = getComputedStyle(n);
      const back = parse(style.backgroundColor);
      c = c ? over(c, back) : back;
      const o = Number(style.opacity);
      shown *= o;
      if (o < 1) c = fade(c, o);
    }
    return { colour: over(c, { r: 255, g: 255, b: 255, a: 1 }), shown };
  };
  const channel = (v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; };
  const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  const ratio = (x, y) => { const [l, d] = [luminance(x), luminance(y)].sort((p, q) => q - p); return (l + 0.05) / (d + 0.05); };
  const INACTIVE = 'button:disabled, input:disabled, select:disabled, textarea:disabled, fieldset:disabled, option, script, style, template';

  const holders = new Map();  // element -> its text, as one string
  for (const root of document.querySelectorAll(css)) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      if (t.data.trim() === '' || !t.parentElement) continue;
      holders.set(t.parentElement, `${holders.get(t.parentElement) ?? ''}${t.data}`);
    }
    for (const field of root.querySelectorAll('input[type="text"], input[type="search"], input[type="number"], input:not([type]), textarea')) {
      if (field.value.trim() !== '') holders.set(field, field.value);
    }
  }
  const out = [];
  for (const [node, text] of holders) {
    if (node.closest('[hidden]') || node.closest(INACTIVE) || node.getClientRects().length === 0) continue;
    const style = getComputedStyle(node);
    if (style.visibility !== 'visible') continue;
    const back = painted(node, null);
    if (back.shown < 0.01) continue;
    const front = painted(node, parse(style.color));
    const got = ratio(front.colour, back.colour);
    const floor = /[\p{L}\p{N}]/u.test(text) ? 4.5 : 3;
    if (got < floor) {
      const cls = typeof node.className === 'string' && node.className ? `.${node.className.trim().split(/\s+/).join('.')}` : '';
      out.push(`${node.tagName.toLowerCase()}${node.id ? `#${node.id}` : ''}${cls} “${text.trim().slice(0, 50)}” ${got.toFixed(2)}:1`);
    }
  }
  return out;
}

// Every text shown under `css` reads at 4.5:1 or more (unreadableTexts), once the colour
// transitions under it have run. The caller waits first for the state it means to measure.
export async function assertEveryTextReadable(app, css, what = css) {
  await app.waitFor((s) => [...document.querySelectorAll(s)].every((n) => n.getAnimations({ subtree: true }).length === 0),
    { args: [css], what: `${what}: its colours settled` });
  assert.deepEqual(await app.exec(unreadableTexts, css), [], `${what}: texts under 4.5:1`);
}

// The element's text reads against its background at 4.5:1 or more, once its colour
// transitions have run (a button eases into its hover colours).
export async function assertReadable(app, css, what = css) {
  await app.waitFor((s) => document.querySelector(s)?.getAnimations().length === 0, { args: [css], what: `${what}: its colours settled` });
  const ratio = await app.exec(contrastOf, css);
  assert.ok(ratio >= 4.5, `${what}: text to background ${ratio.toFixed(2)}:1, under 4.5:1`);
}

// The same at rest and with the pointer resting on it.
export async function assertReadableHovered(app, css, what = css) {
  await assertReadable(app, css, what);
  await app.hover(css);
  await app.waitFor((s) => document.querySelector(s)?.matches(':hover'), { args: [css], what: `the pointer on ${what}` });
  await assertReadable(app, css, `${what}, under the pointer`);
}

// Tab from where the focus landed goes on from there: the next stop follows it in the page,
// never back at the top (as it does when the focus fell to the page itself).
export async function tabGoesOn(app) {
  const from = await app.exec(() => {
    window.__tabFrom = document.activeElement;
    return document.activeElement !== document.body && document.activeElement !== null;
  });
  assert.equal(from, true, 'the focus is on something before Tab');
  await app.press('Tab');
  const after = await app.exec(() => {
    const a = document.activeElement;
    return { follows: Boolean(window.__tabFrom.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING), what: a.id || `${a.tagName}.${a.className}` };
  });
  assert.equal(after.follows, true, `Tab went back to ${after.what}`);
}

// How many of the `rows` inside the box `box` are wholly in sight without scrolling: inside
// the box's visible area (its border and padding aside) and inside the window, the box
// scrolled to its top.
export function rowsInSight(box, rows) {
  const scroller = document.querySelector(box);
  if (!scroller) return 0;
  const r = scroller.getBoundingClientRect();
  const top = Math.max(0, r.top + scroller.clientTop);
  const bottom = Math.min(window.innerHeight, r.top + scroller.clientTop + scroller.clientHeight);
  if (scroller.scrollTop !== 0) return -scroller.scrollTop;
  return [...scroller.querySelectorAll(rows)].filter((n) => {
    const b = n.getBoundingClientRect();
    return b.height > 0 && b.top >= top - 0.5 && b.bottom <= bottom + 0.5;
  }).length;
}

export async function assertRowsInSight(app, box, rows, least, what = rows) {
  const seen = await app.exec(rowsInSight, box, rows);
  assert.ok(seen >= least, `${what}: ${seen} in sight without scrolling, fewer than ${least}`);
}

// Each pair of selectors names an element whose text must read at 4.5:1 or more; the element
// must be shown. For the colour checks of one state of a view, in the theme it is in now.
export async function assertEachReadable(app, pairs) {
  for (const [css, what] of pairs) {
    assert.equal(await app.exec((s) => { const n = document.querySelector(s); return Boolean(n && n.getClientRects().length > 0); }, css), true, `${what}: shown`);
    await assertReadable(app, css, what);
  }
}

// What a bar that tells a batch's outcome shows: its headline, the line over the refused
// files, those files (sorted) and its look ('is-partial' the warning, 'is-error' the failure).
export function outcomeShown(css) {
  const bar = document.querySelector(css);
  return {
    head: bar.querySelector('.result-msg').textContent,
    sub: bar.querySelector('.result-sub').textContent,
    files: [...bar.querySelectorAll('.refused-files li')].map((li) => li.textContent).sort(),
    look: ['is-partial', 'is-error'].filter((c) => bar.classList.contains(c)),
  };
}
