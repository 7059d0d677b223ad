// The views register what the frame needs of them: `refresh` runs when the view becomes
// visible, `reset` when the shared folder changes, `run` is what "run" means for the view,
// and any other named hook a view offers (the audit's `openSetup`, a view's `shortcut`).
// News between views travels as events (`emit` / `on`), so no view imports another and the
// frame imports none of them.

const hooks = new Map();
const listeners = new Map();
let shown = 'audit';

// The rail's views in order: Ctrl+1 … Ctrl+6 follow it.
export const VIEW_KEYS = ['audit', 'duplicates', 'reorg', 'xref', 'watch', 'history'];

export function registerView(key, viewHooks = {}) {
  hooks.set(key, { ...viewHooks });
}

export function viewHook(key, name) {
  const h = hooks.get(key);
  return h && typeof h[name] === 'function' ? h[name] : null;
}

export function currentView() { return shown; }

// Called by the frame when it shows a view.
export function setCurrentView(key) { shown = key; }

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
