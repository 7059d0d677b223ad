// The layout builder's one state object: the stored layouts and the layout being edited, which
// the Reorganize view plans with whether or not it is saved. The form shows it; nothing is
// read back from the form.
import { layoutFromEditor } from './logic.js';

export const lo = {
  store: { active: '', layouts: [] },  // the stored layouts and the active one's name
  name: '',
  fallback: 'Unsorted',
  segments: [],    // { type: 'literal' | 'field' | 'ext', text }, outermost first
  dirty: false,    // edited since the last load or save
};

// The layout being edited: name and texts trimmed, an empty fallback read as "Unsorted".
export function readLayout() {
  return layoutFromEditor(lo.name, lo.fallback, lo.segments);
}

export function editorLayoutName() {
  return lo.name.trim();
}

// A stored or drafted layout as the editor holds it.
export function holdLayout(layout) {
  lo.name = String(layout.name ?? '');
  lo.fallback = typeof layout.fallback === 'string' ? layout.fallback : 'Unsorted';
  lo.segments = (Array.isArray(layout.segments) ? layout.segments : []).map((s) => {
    const type = s.type === 'literal' || s.type === 'field' ? s.type : 'ext';
    return { type, text: String((type === 'literal' ? s.value : s.name) ?? '') };
  });
}
