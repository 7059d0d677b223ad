// The views register what the frame needs of them: the refresh run when the view becomes
// visible, the reset run when the shared folder changes, and what "run" means for the view.
// The registry keeps the frame from importing every view (and the views from importing it).

const hooks = new Map();

export const VIEW_KEYS = ['audit', 'duplicates', 'reorg', 'xref', 'watch', 'history'];

export function registerView(key, { refresh, reset, run } = {}) {
  hooks.set(key, { refresh, reset, run });
}

export function viewHook(key, name) {
  const h = hooks.get(key);
  return h && typeof h[name] === 'function' ? h[name] : null;
}

export function currentView() {
  const active = document.querySelector('.tab.is-active');
  return active ? active.dataset.view : 'audit';
}
