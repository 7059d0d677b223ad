// Every rule of the style sheet that sets both a text colour and a background from the
// theme's tokens reads at 4.5:1 or more, in the light theme and in the dark one (where the
// dark layer re-points the tokens and a dark rule may override either colour). The flows
// measure what is painted; this catches a pair before any view happens to show it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const css = readFileSync(fileURLToPath(new URL('../../ui/styles.css', import.meta.url)), 'utf8')
  .replace(/\/\*[\s\S]*?\*\//g, '');
const DARK = '[data-theme="dark"]';
// A glyph on a filled disc or chip (a tick, an arrow, a warning sign) is read as a graphic:
// 3:1 is its floor.
const GLYPHS = new Set(['.applied-disc', '.error-disc', '.arrow-chip']);

function tokensOf(selector) {
  const block = css.match(new RegExp(`(?:^|\\})\\s*${selector.replace(/[[\]"()]/g, '\\$&')}\\s*\\{([^}]*)\\}`));
  const tokens = {};
  for (const [, name, value] of block[1].matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) tokens[name] = value.trim();
  return tokens;
}

function luminance(hex) {
  let h = hex.slice(1);
  if (h.length === 3) h = [...h].map((c) => c + c).join('');
  const channel = (i) => {
    const c = parseInt(h.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}
const contrast = (a, b) => {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
};

// Selector -> { color, background } as token names, the later rule winning; dark rules apart.
function pairs() {
  const light = new Map();
  const dark = new Map();
  for (const [, selectors, body] of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const color = body.match(/(?:^|[;\s])color\s*:\s*var\((--[\w-]+)\)\s*(?:;|$)/)?.[1];
    const background = body.match(/(?:^|[;\s])background(?:-color)?\s*:\s*var\((--[\w-]+)\)\s*(?:;|$)/)?.[1];
    if (!color && !background) continue;
    for (let selector of selectors.split(',').map((s) => s.trim()).filter(Boolean)) {
      const into = selector.startsWith(DARK) ? dark : light;
      selector = selector.startsWith(DARK) ? selector.slice(DARK.length).trim() : selector;
      const seen = into.get(selector) ?? {};
      into.set(selector, { color: color ?? seen.color, background: background ?? seen.background });
    }
  }
  return { light, dark };
}

test('text on a token background reads at 4.5:1 (a glyph at 3:1) in both themes', () => {
  const lightTokens = tokensOf(':root');
  const darkTokens = { ...lightTokens, ...tokensOf(DARK) };
  const { light, dark } = pairs();
  const faults = [];
  for (const [selector, rule] of light) {
    const themes = [['light', rule, lightTokens], ['dark', { ...rule, ...Object.fromEntries(
      Object.entries(dark.get(selector) ?? {}).filter(([, v]) => v)) }, darkTokens]];
    for (const [theme, { color, background }, tokens] of themes) {
      const fg = tokens[color];
      const bg = tokens[background];
      if (!/^#[0-9a-f]{3,6}$/i.test(fg ?? '') || !/^#[0-9a-f]{3,6}$/i.test(bg ?? '')) continue;
      const ratio = contrast(fg, bg);
      if (ratio < (GLYPHS.has(selector) ? 3 : 4.5)) faults.push(`${theme}: ${selector} ${color} on ${background} ${ratio.toFixed(2)}:1`);
    }
  }
  assert.deepEqual(faults, []);
});

// The hue of a colour in degrees (0-360).
function hue(hex) {
  let h = hex.slice(1);
  if (h.length === 3) h = [...h].map((c) => c + c).join('');
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  if (d === 0) return 0;
  const x = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (x * 60 + 360) % 360;
}
const hueApart = (a, b) => { const d = Math.abs(hue(a) - hue(b)); return Math.min(d, 360 - d); };

test('a batch’s warning look and its failure look differ in hue, not only in shade, in both themes', () => {
  const lightTokens = tokensOf(':root');
  const darkTokens = { ...lightTokens, ...tokensOf(DARK) };
  const { light, dark } = pairs();
  const faults = [];
  for (const kind of ['.result-bar', '.result-line']) {
    for (const [theme, rules, tokens] of [['light', light, lightTokens], ['dark', new Map([...light, ...dark]), darkTokens]]) {
      const warning = rules.get(`${kind}.is-partial`);
      const failure = rules.get(`${kind}.is-error`);
      assert.ok(warning && failure, `${kind} has both looks`);
      for (const part of ['color', 'background']) {
        const apart = hueApart(tokens[warning[part]], tokens[failure[part]]);
        if (apart < 30) faults.push(`${theme}: ${kind} ${part} ${tokens[warning[part]]} vs ${tokens[failure[part]]}: ${apart.toFixed(0)}° apart`);
      }
    }
  }
  assert.deepEqual(faults, []);
});
