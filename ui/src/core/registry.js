// The views register what the frame needs of them: `start` builds and wires the view once
// when the page starts (`startViews` runs every view's, each guarded on its own), `refresh`
// runs when the view becomes visible, `reset` when the shared folder changes, `run` is what
// "run" means for the view, and any other named hook a view offers (the audit's `openSetup`, a view's `shortcut`).
// A view with a rail entry (`{ label, icon }`) gets a tab; the rail, Ctrl+1 … Ctrl+9
// and the shortcuts sheet list those views in the order they register, which is the order
// main.js imports them in. No other list of the views exists.
// News between views travels as events (`emit` / `on`), so no view imports another and the
// frame imports none of them.

const hooks = new Map();
const railEntries = new Map();
const listeners = new Map();
let shown = 'audit';

export function registerView(key, viewHooks = {}, rail = null) {
  if (hooks.has(key)) throw new Error(`view registered twice: ${key}`);
  hooks.set(key, { ...viewHooks });
  if (rail) railEntries.set(key, { key, ...rail });
}

// Every registered view's key, the rail's and the others' (the editor), in registration order.
export function viewKeys() { return [...hooks.keys()]; }

// The rail's views in order, each `{ key, label, icon }`.
export function railViews() { return [...railEntries.values()]; }

export function viewHook(key, name) {
  const h = hooks.get(key);
  return h && typeof h[name] === 'function' ? h[name] : null;
}

export function currentView() { return shown; }

// Called by the frame when it shows a view.
export function setCurrentView(key) { shown = key; }

// Starts every registered view, those named in `first` before the rest, the others in the
// order they registered. A view whose start throws is handed to `onFault(key, error)` and
// the others still start: one view's fault never keeps the page from starting.
export function startViews({ first = [], onFault = () => {} } = {}) {
  const order = [...first.filter((k) => hooks.has(k)), ...[...hooks.keys()].filter((k) => !first.includes(k))];
  for (const key of order) {
    const start = viewHook(key, 'start');
    if (!start) continue;
    try {
      start();
    } catch (error) {
      try { onFault(key, error); } catch (e) { console.error(`start ${key}:`, e); }
    }
  }
}

// Events between views, for example "batch-undone" with { id } when History undoes a batch.
export function emit(event, detail) {
  for (const fn of [...(listeners.get(event) || [])]) {
    try { fn(detail); } catch (e) { console.error(`${event}:`, e); }
  }
}

export function on(event, fn) {
  if (!listeners.has(event)) listeners.set(event, new Set());
  listeners.get(event).add(fn);
  return () => listeners.get(event).delete(fn);
}
