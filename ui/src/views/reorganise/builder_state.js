// The layout being edited, as the layout builder holds it in the view's state object.
import { layoutFromEditor } from './logic.js';
import { state } from './state.js';

// The layout being edited: name and texts trimmed, an empty fallback read as "Unsorted".
export function readLayout() {
  return layoutFromEditor(state.layout.name, state.layout.fallback, state.layout.segments);
}

export function editorLayoutName() {
  return state.layout.name.trim();
}

// A stored or drafted layout as the editor holds it.
export function holdLayout(layout) {
  state.layout.name = String(layout.name ?? '');
  state.layout.fallback = typeof layout.fallback === 'string' ? layout.fallback : 'Unsorted';
  state.layout.segments = (Array.isArray(layout.segments) ? layout.segments : []).map((s) => {
    const type = s.type === 'literal' || s.type === 'field' ? s.type : 'ext';
    return { type, text: String((type === 'literal' ? s.value : s.name) ?? '') };
  });
}
