// The folder every view works on, as data. The setup's text box and the folder pickers write
// it; views read it with `folder()` and hear of a change through `onFolderChange`. Nothing
// reads the folder back from an input. A picked folder is kept exactly as the picker gave it;
// the setup's text box hands over its trimmed value.

let current = '';
const listeners = new Set();

export function folder() { return current; }

// A folder's path in one form, for comparing: "//" and "/./" are one "/", and a trailing "/"
// is dropped (the root stays "/"). Text only: no link is followed and ".." is kept.
export function pathKey(path) {
  let p = String(path ?? '').replace(/\/{2,}/g, '/');
  while (p.includes('/./')) p = p.replace('/./', '/');
  p = p.replace(/\/\.$/, '/');
  if (p.length > 1) p = p.replace(/\/+$/, '');
  return p;
}

// Whether two paths name one folder: "/srv/NBA/" and "/srv//NBA" do. Every comparison of
// folders in the page goes through here, never through their text.
export function samePath(a, b) {
  return pathKey(a) === pathKey(b);
}

// A path as the folders above and the folder's own name: "/srv/NBA/" gives "/srv/", "NBA/".
export function folderParts(path) {
  const text = String(path ?? '');
  const at = text.replace(/\/+$/, '').lastIndexOf('/');
  if (at < 0) return ['', text];
  return [text.slice(0, at + 1), text.slice(at + 1)];
}

export function setFolder(path) {
  const next = typeof path === 'string' ? path : '';
  if (next === current) return;
  // The same folder written another way is told with `same`: its text changed, not the folder.
  const same = samePath(next, current) && next !== '' && current !== '';
  current = next;
  for (const fn of [...listeners]) {
    try { fn(current, { same }); } catch (e) { console.error('folder change:', e); }
  }
}

// Returns the function that stops the notices.
export function onFolderChange(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}
