// The page's scripts on disk, for the tests that read their text.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const uiSrc = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui/src');

// Every .js file under `dir`, at any depth.
export function scripts(dir = uiSrc) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return scripts(full);
    return e.name.endsWith('.js') ? [full] : [];
  });
}
