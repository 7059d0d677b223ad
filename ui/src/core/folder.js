// The folder every view works on, as data. The setup's text box and the folder pickers write
// it; views read it with `folder()` and hear of a change through `onFolderChange`. Nothing
// reads the folder back from an input. A picked folder is kept exactly as the picker gave it;
// the setup's text box hands over its trimmed value.

let current = '';
const listeners = new Set();

export function folder() { return current; }

export function setFolder(path) {
  const next = typeof path === 'string' ? path : '';
  if (next === current) return;
  current = next;
  for (const fn of [...listeners]) {
    try { fn(current); } catch (e) { console.error('folder change:', e); }
  }
}

// Returns the function that stops the notices.
export function onFolderChange(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}
