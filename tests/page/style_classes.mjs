// Reading class names out of the page's scripts and its style sheet, for the style tests.
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { uiSrc } from './page_scripts.mjs';

export const sheetPath = path.join(uiSrc, '..', 'styles.css');

export function withoutComments(sheet) {
  return sheet.replace(/\/\*[\s\S]*?\*\//g, '');
}

// The class names the sheet's selectors mention: the text before each opening brace.
export function sheetClasses(sheet) {
  const text = withoutComments(sheet);
  const selectors = [...text.matchAll(/([^{};]*)\{/g)].map((m) => m[1]).join(' ');
  return new Set([...selectors.matchAll(/\.(-?[A-Za-z_][\w-]*)/g)].map((m) => m[1]));
}

// The class names a script gives through `className: …`, `className = …`, `classList.add/
// toggle('…')` or `icon(name, '…')`, including each word a template or a conditional may
// choose (`xr-tag ${present ? 'ok' : 'missing'}`). A word a template completes at run time
// (`hist-badge-${kind}`) is only a prefix and is left out.
export function scriptClasses(source) {
  const found = new Set();
  const add = (expr) => {
    const flat = expr.replace(/`([^`]*)`/g, (_, body) => `'${body.replace(/\$\{([^}]*)\}/g,
      (__, inner) => ` \u0000 ${[...inner.matchAll(/'([^']*)'/g)].map((q) => q[1]).join(' ')} \u0000 `)}'`);
    for (const q of flat.matchAll(/'([^']*)'/g)) {
      for (const word of q[1].split(/\s+/)) if (word && !word.includes('\u0000') && /^-?[A-Za-z_][\w-]*$/.test(word)) found.add(word);
    }
  };
  const spliced = source.replace(/-\$\{/g, '-\u0000${').replace(/\}([\w-])/g, '}\u0000$1');
  for (const m of spliced.matchAll(/className\s*[:=]\s*((?:`[^`]*`|'[^']*'|[^,;}`'\n])+)/g)) add(m[1]);
  for (const m of spliced.matchAll(/classList\.(?:add|toggle)\(\s*('[^']*')/g)) add(m[1]);
  for (const m of spliced.matchAll(/\bicon\([^,()]+,\s*('[^']*')\)/g)) add(m[1]);
  return found;
}

// Every view folder under ui/src/views with the text of all its scripts.
export function viewSources() {
  const root = path.join(uiSrc, 'views');
  const views = new Map();
  for (const name of readdirSync(root).sort()) {
    const dir = path.join(root, name);
    const files = readdirSync(dir).filter((f) => f.endsWith('.js')).sort();
    views.set(name, files.map((f) => readFileSync(path.join(dir, f), 'utf8')).join('\n'));
  }
  return views;
}
